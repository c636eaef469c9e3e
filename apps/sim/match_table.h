// The clients of korvo-sim match: one World each, in one room of the room service (the
// in-process one on the table's clock, or a korvo-roomd in real time), each entering the
// map scene the way the game does (the room joined, the queue paused, the map loaded with
// its match), stepped together one frame at a time. What the scenario scripts and the
// agreement checker stand on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/world.h"

namespace engine {
class GameObject;
}

namespace sim::match {

struct MatchOptions {
    GameMode mode = GameMode::TDM;
    int clients = 4;
    int goal = 3;
    int time = 120;  // seconds of a round
    RoundStyle style = RoundStyle::OneMacht;
    std::uint64_t seed = 7;
    std::string scenario;  // empty: the players just play
    std::string server;    // empty: the in-process room service
    std::string map = "Yard";
    int rounds = 2;     // rounds played with the rounds style before the run stops
    bool bots = false;  // the room fills its free slots with bots
    int size = 16;      // the room's largest number of players
};

class MatchTable {
  public:
    struct Client {
        std::string nick;
        std::unique_ptr<engine::World> world;
        bool left = false;  // the client left the match (kicked, idle, its choice)
        net::Client* net() const;
        template <class F>
        decltype(auto) in(F&& fn) {
            engine::World::Scope scope(*world);
            return fn();
        }
    };

    explicit MatchTable(const MatchOptions& options);
    ~MatchTable();
    MatchTable(const MatchTable&) = delete;
    MatchTable& operator=(const MatchTable&) = delete;

    const MatchOptions& options() const { return options_; }
    std::string roomName() const;
    // The team the script gives client i (alternating; All without teams).
    Team teamOf(std::size_t i) const;

    // A new client: its World, its connection, connected; not yet in the room.
    Client& Add(const std::string& nick);
    // Into the room (the first creates it) with its team set, as the waiting room leaves
    // it, then into the map scene. False with `error` set when it did not get there.
    bool Enter(Client& client, std::string& error);

    void Step();
    bool Until(const std::function<bool()>& done, float maxSeconds);
    void StepFor(float seconds);

    std::vector<std::unique_ptr<Client>>& clients() { return clients_; }
    Client& client(std::size_t i) { return *clients_[i]; }
    std::size_t size() const { return clients_.size(); }
    // Game seconds since the table started.
    double time() const { return time_; }
    float frameSeconds() const;
    std::mt19937_64& rng() { return rng_; }

  private:
    MatchOptions options_;
    std::unique_ptr<connections::LocalServices> local_;
    connections::ServiceRoutes routes_;
    std::vector<std::unique_ptr<Client>> clients_;
    double time_ = 0;
    std::mt19937_64 rng_;
};

// The names the clients play under, in order.
const std::vector<std::string>& ClientNames();

}  // namespace sim::match
