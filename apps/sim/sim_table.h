// The simulated players of the service demos (room, chat, voice): one World each, routed
// by its connection provider to the in-process services or to a korvo-roomd, and stepped
// together one frame at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/world.h"

namespace sim {

class SimTable {
  public:
    // In-process: every frame lets `frameMs` pass on the services, then steps each World.
    SimTable(connections::LocalServices& services, int frameMs);
    // A korvo-roomd: every frame waits `frameMs` of real time, then steps each World.
    SimTable(std::string serverAddress, int frameMs);

    // A new player's World, routed to the table's services.
    engine::World& add(const std::string& name);
    connections::ConnectionProvider& provider(std::size_t player);
    engine::World& world(std::size_t player) { return *worlds_[player]; }
    std::size_t size() const { return worlds_.size(); }

    void step();
    // Steps until done() holds or `maxMs` of frames pass; returns done().
    bool until(const std::function<bool()>& done, int maxMs = 5000);
    void settle(int ms);

  private:
    connections::LocalServices* local_ = nullptr;
    connections::ServiceRoutes routes_;
    int frameMs_;
    std::vector<std::unique_ptr<engine::World>> worlds_;
};

}  // namespace sim
