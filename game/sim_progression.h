// Driving the progression of a simulated room as scripted players would, for korvo-sim and
// the multi-client tests: kills credited where the game credits them (the killer's
// "SyncDamage" on the victim's copy), waits past a new life's spawn protection, using an
// ability as its key would, and choosing the missile strike's point on the minimap.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/sim_room.h"
#include "progression/kill_streak_data.h"

namespace game {

class ProgressionDriver {
  public:
    explicit ProgressionDriver(SimRoom& room) : room_(room) {}

    // Joins the players and spawns them on the Yard: with teams, alternately Team1 and
    // Team2; past their spawn protection. False when a client could not join.
    bool JoinAndSpawn(const std::vector<std::string>& nicks, bool teams);
    // `killer` kills `victim` once the victim is alive and unprotected; false when the
    // victim never came back or did not die.
    bool Kill(const std::string& killer, const std::string& victim);
    bool Use(const std::string& nick, Korvo::Addon::KillStreak::AbilityType ability);
    // The waiting missile strike of `nick` gets its point; false when none waits.
    bool PickStrikePoint(const std::string& nick, engine::Vector3 point);
    std::size_t Copies(const std::string& nick) const;
    // Hits the copies on `viewer`'s client took from `nick`'s helicopter.
    int HelicopterHits(const std::string& viewer, const std::string& nick) const;
    // Steps while noting who came back.
    void StepFor(float seconds);

  private:
    void noteReturns();
    SimRoom& room_;
    std::vector<std::string> nicks_;
    std::map<std::string, double> back_;  // when each player last came back (0: dead)
    double nextLook_ = 0, nextPresence_ = 0;
};

}  // namespace game
