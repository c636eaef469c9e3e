// Test helpers: a room of clients (one World each) on the Yard, on the loopback service or
// against korvo-roomd, with kills injected where the game credits them (the killer's
// "SyncDamage" on the victim's copy), and what each client's progression showed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/sim_progression.h"
#include "game/sim_room.h"
#include "platform/connections/local_services.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/progression_probe.h"

namespace progression_test {

class ProgressionRoom {
  public:
    ProgressionRoom(GameMode mode, game::RoomConnection connection);
    // The players join in order; with teams, the first and third play Team1.
    void join(const std::vector<std::string>& nicks);
    game::SimRoom& room() { return *room_; }
    game::SimClient& client(const std::string& nick) { return *room_->find(nick); }
    game::ProgressionDriver& driver() { return *driver_; }

    // `killer` kills `victim` the way the game credits a kill; waits until the victim is
    // back on every client.
    void kill(const std::string& killer, const std::string& victim);
    // Uses an ability as its key would; false when refused.
    bool use(const std::string& nick, Korvo::Addon::KillStreak::AbilityType type);
    ProgressionProbe& probe(const std::string& nick);
    kx_KillStreakHandler& handler(const std::string& nick);
    // The clients whose probe saw `text`.
    std::vector<std::string> saw(const std::string& text);
    int levelOf(const std::string& viewer, const std::string& player);
    int liveHelicopters(const std::string& viewer);
    bool markersShown(const std::string& viewer);
    std::string describeMarkers(const std::string& viewer);
    net::ActorNumber actorOf(const std::string& nick);
    std::size_t copies(const std::string& nick);

  private:
    GameMode mode_;
    std::unique_ptr<connections::LocalServices> services_;
    std::unique_ptr<game::SimRoom> room_;
    std::vector<std::string> nicks_;
    std::unique_ptr<game::ProgressionDriver> driver_;
};

}  // namespace progression_test
