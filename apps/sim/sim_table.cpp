// Stepping the service demos' player Worlds together.
#include "apps/sim/sim_table.h"

#include <chrono>
#include <thread>

namespace sim {

// Keeps a set of player Worlds on one clock of frameMs per frame. The constructor chooses the
// clock: with in-process services local_ is set, and step() advances their time itself; with a
// server address it stays null and step() sleeps. The table does not own the services, so they
// must outlive it.
SimTable::SimTable(connections::LocalServices& services, int frameMs)
    : local_(&services), routes_(connections::ServiceRoutes::Local(services)), frameMs_(frameMs) {}

SimTable::SimTable(std::string serverAddress, int frameMs)
    : routes_(connections::ServiceRoutes::Remote(std::move(serverAddress))), frameMs_(frameMs) {}

engine::World& SimTable::add(const std::string& name) {
    engine::WorldOptions o = engine::WorldOptions::ForTest("sim-" + name);
    // Milliseconds to seconds: 50 becomes 0.05, so a World's frame matches the time step() lets
    // pass.
    o.frameTime = static_cast<float>(frameMs_) / 1000.0f;
    o.name = name;
    auto& w = *worlds_.emplace_back(std::make_unique<engine::World>(o));
    connections::ConnectionProvider::Of(w).setRoutes(routes_);
    return w;
}

connections::ConnectionProvider& SimTable::provider(std::size_t player) {
    return connections::ConnectionProvider::Of(*worlds_[player]);
}

void SimTable::step() {
    if (local_)
        local_->advance(static_cast<std::uint64_t>(frameMs_));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(frameMs_));
    for (auto& w : worlds_) w->step();
}

bool SimTable::until(const std::function<bool()>& done, int maxMs) {
    // The bound is inclusive: 50 ms frames and maxMs 100 allow three steps, where settle(100)
    // makes two.
    for (int t = 0; t <= maxMs; t += frameMs_) {
        if (done()) return true;
        step();
    }
    return done();
}

void SimTable::settle(int ms) {
    for (int t = 0; t < ms; t += frameMs_) step();
}

}  // namespace sim
