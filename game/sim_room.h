// A room of simulated clients for korvo-sim and the multi-client tests: one World per
// client, each reaching the room service through its connection provider (the in-process
// services on the room's own clock, or a korvo-roomd in real time), each with the map scene
// built and the player templates registered, stepped frame by frame one after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/world.h"
#include "platform/net/client.h"

namespace connections {
class LocalServices;
}

namespace game {

// Where the clients' services are. With in-process services each frame moves their clock
// on by the frame's length; with a korvo-roomd each frame waits its length in real time.
struct RoomConnection {
    connections::ServiceRoutes routes;
    connections::LocalServices* local = nullptr;
};
RoomConnection LocalConnection(connections::LocalServices& services);
RoomConnection ServerConnection(const std::string& address);

class SimClient {
  public:
    SimClient(const std::string& nick, engine::WorldOptions options);
    engine::World world;
    std::string nick;
    bool mapLoaded = false;
    net::Client& client();
    // This client's own player object, none while it has none.
    engine::GameObject* player();
    // The copy of that nick's player in this world, none when absent.
    engine::GameObject* copyOf(const std::string& playerNick);
};

class SimRoom {
  public:
    struct Options {
        std::string map = "Yard";
        GameMode mode = GameMode::TDM;
        bool friendlyFire = false;
        int roundSeconds = 600;  // the room's time limit
        int goal = 50;           // kills (or the mode's goal) that end the round
        std::string roomName = "sim";
        std::uint64_t seed = 1;
        float frameSeconds = 1.0f / 60.0f;
        bool probeHealth = true;  // record every copy's health events
        int maxPlayers = 16;
        // More properties the room is created with, over the ones above ("rWb" for bots).
        net::NetTable roomProperties;
        // The queue waits while the map loads, as the lobby has it: what the room replays to
        // a newcomer (its networked objects, buffered calls) meets the map's managers.
        bool pauseWhileLoading = false;
    };

    SimRoom(Options options, RoomConnection connection);
    ~SimRoom();
    SimRoom(const SimRoom&) = delete;
    SimRoom& operator=(const SimRoom&) = delete;

    // A new client: its world (a touch device's when `touch`) and its connection; not yet
    // in the room.
    SimClient& AddClient(const std::string& nick, bool touch = false);
    // Into the room (the first client creates it), then the map scene is loaded; false when
    // it did not get in.
    bool Join(SimClient& client, float maxSeconds = 10.0f);

    // One frame of every world, the network moving on by the frame's length.
    void Step();
    void StepFor(float seconds);
    bool StepUntil(const std::function<bool()>& done, float maxSeconds);

    // Writes the client's "Team" and creates its player from the team's template there.
    engine::GameObject* Spawn(SimClient& client, Team team, engine::Vector3 position,
                              float yaw = 0.0f);

    const std::vector<std::unique_ptr<SimClient>>& clients() const { return clients_; }
    SimClient* find(const std::string& nick) const;
    const Options& options() const { return options_; }
    // Seconds of game time since the room was made.
    double time() const { return time_; }

  private:
    Options options_;
    RoomConnection connection_;
    std::vector<std::unique_ptr<SimClient>> clients_;
    double time_ = 0.0;
    double networkDebtMs_ = 0.0;
    void pass(std::uint32_t ms);
};

}  // namespace game
