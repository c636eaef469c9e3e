// Test helpers for the bots in a room: clients as worlds (the in-process room service, or
// korvo-roomd over ENet in real time) on a real map, the room created with bots, and what
// a test reads of each client's bots and tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter_agent.h"
#include "game/sim_room.h"

namespace connections {
class LocalServices;
}

namespace bots_test {

struct RoomConfig {
    GameMode mode = GameMode::TDM;
    int maxPlayers = 8;
    std::string map = "Yard";
    float respawnSeconds = 5.0f;
    std::string server;  // korvo-roomd's address; empty: in-process
    // The bots walk, aim and shoot but hurt nobody (weapons of no damage, no grenades): the
    // test's own hits are then the only deaths it counts.
    bool harmless = true;

    RoomConfig with(float respawn) const {
        RoomConfig c = *this;
        c.respawnSeconds = respawn;
        return c;
    }
};

class BotRoom : public ::testing::Test {
  protected:
    BotRoom();
    ~BotRoom() override;

    void Open(RoomConfig config = {});
    game::SimRoom& room() { return *room_; }
    game::SimClient& client(const std::string& nick) { return *room_->find(nick); }
    // Adds the client and puts it in the room; false when it did not get in.
    bool Join(const std::string& nick);
    // Its player in `team` at `at` (and the "Team" property written).
    engine::GameObject* Spawn(const std::string& nick, Team team, engine::Vector3 at);
    void Leave(const std::string& nick);

    kx_AIMananger* manager(const std::string& nick);
    // Every bot object of that client, live or dead.
    std::vector<kx_AIShooterAgent*> bots(const std::string& nick);
    kx_AIShooterAgent* bot(const std::string& nick, const std::string& name);
    std::string master();
    // Every client's tables equal the master's; the reason when not.
    ::testing::AssertionResult TablesAgree();
    bool Until(const std::function<bool()>& done, float seconds);
    void StepFor(float seconds);
    // `shooter` hits its copy of the bot as a bullet of its player's would.
    void PlayerHitsBot(const std::string& shooter, const std::string& botName, int damage,
                       bool head = false);
    // On the master, the bot's bullet hits `victim`'s copy.
    void BotHitsPlayer(const std::string& botName, const std::string& victim, int damage);
    int Kills(const std::string& nick);
    // The player holds a slot on the master.
    bool InSlot(const std::string& nick);
    // Slots of both teams that neither a player nor a bot holds, on the master.
    int EmptySlots();
    // A, B and C in a TDM room of 8 with bots: A and C in team 1, B in team 2; every slot
    // filled and no grenades (the scripted hits are the only deaths a test counts).
    void ThreePlayers(RoomConfig config = {});
    // The largest distance between a bot on the master and its copy on `nick`.
    float WorstCopy(const std::string& nick);
    int Deaths(const std::string& nick, const std::string& bot);
    // Feed rows shown on that client that hold every fragment.
    int Feed(const std::string& nick, std::initializer_list<std::string> parts);
    // Whether any client still holds a live object of that bot.
    bool AliveAnywhere(const std::string& name);
    bool ObjectOn(const std::string& nick, const std::string& name);
    int ViewOf(const std::string& nick, const std::string& name);
    std::vector<std::string> InRoom();
    // A live bot of that team with a statistics record, on the master.
    std::string AnyBotOf(Team team);
    // Runs `fn` with the client's world current.
    template <class F>
    decltype(auto) In(const std::string& nick, F&& fn) {
        engine::World::Scope scope(client(nick).world);
        return fn();
    }

  private:
    void disarm();
    std::unique_ptr<connections::LocalServices> services_;
    std::unique_ptr<game::SimRoom> room_;
    RoomConfig config_;
};

}  // namespace bots_test
