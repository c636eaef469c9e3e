// The clients of korvo-sim match: one World each, in one room of the room service (the
// in-process one on the table's clock, or a korvo-roomd in real time), stepped together one
// frame at a time. How a client comes into the room is the table's door: the direct door
// joins the room and enters the map scene the way the game does (the room joined, the queue
// paused, the map loaded with its match); the whole flow's door signs in and goes through
// the lobby. What the scenario scripts and the agreement checker stand on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/world.h"
#include "platform/identity/signed_record.h"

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
    int fps = 30;       // simulated frames per second
    // Latency, jitter and loss of every link of the in-process service.
    net::LinkConditions conditions{5, 0, 0};
    // Set: the in-process services take names only with the backend's room tickets.
    std::optional<identity::PublicKey> ticketKey;
};

class MatchTable {
  public:
    struct Client {
        std::string nick;
        std::unique_ptr<engine::World> world;
        bool left = false;   // the client left the match (kicked, idle, its choice)
        bool touch = false;  // a touch device
        net::Client* net() const;
        template <class F>
        decltype(auto) in(F&& fn) {
            engine::World::Scope scope(*world);
            return fn();
        }
    };

    // How clients come in: their World's first setup, and their way into the room's map.
    class Door {
      public:
        virtual ~Door() = default;
        // The client's World is made; nothing of the room yet.
        virtual void Open(MatchTable& table, Client& client) = 0;
        // Into the room and its map; false with `error` naming the client and the step.
        virtual bool Enter(MatchTable& table, Client& client, std::string& error) = 0;
    };

    explicit MatchTable(const MatchOptions& options);
    ~MatchTable();
    MatchTable(const MatchTable&) = delete;
    MatchTable& operator=(const MatchTable&) = delete;

    const MatchOptions& options() const { return options_; }
    std::string roomName() const;
    // The room's name when the lobby's form chose it.
    void setRoomName(std::string name) { roomName_ = std::move(name); }
    // Called after every frame of every client (the players' hands in the map).
    std::function<void()> afterFrame;
    // The team the script gives client i (alternating; All without teams).
    Team teamOf(std::size_t i) const;

    // The way clients come in from now on (the table keeps the direct door until then).
    void setDoor(std::unique_ptr<Door> door) { door_ = std::move(door); }
    // A new client: its World, opened by the door (the direct door connects it); not yet in
    // the room.
    Client& Add(const std::string& nick, bool touch = false);
    // Into the room and its map through the door. The direct door: into the room (the first
    // creates it) with its team set, as the waiting room leaves it, then into the map scene.
    // False with `error` set when it did not get there.
    bool Enter(Client& client, std::string& error);
    // The services the table's clients reach.
    const connections::ServiceRoutes& routes() const { return routes_; }
    connections::LocalServices* local() const { return local_.get(); }
    // The client's position in the table; the size when it is not one.
    std::size_t indexOf(const Client& client) const;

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
    std::unique_ptr<Door> door_;
    std::string roomName_;
    double time_ = 0;
    double networkDebtMs_ = 0;
    std::mt19937_64 rng_;
};

// The names the clients play under, in order.
const std::vector<std::string>& ClientNames();

}  // namespace sim::match
