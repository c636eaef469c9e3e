// Real-time stepping for the demos that wait on the account backend.
#include "apps/sim/account_desk.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace sim {

bool pumpUntil(engine::World& world, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        world.step();
        engine::World::Scope s(world);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("  (no answer within 10 s)\n");
    return false;
}

}  // namespace sim
