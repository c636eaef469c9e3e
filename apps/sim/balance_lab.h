// The balance lab of korvo-sim balance: one bot match played to its end (one client, the
// master, on an autopilot, the free slots filled with bots, on the in-process service, as a
// guest) and what its World saw of each weapon and of the match, summed over many matches
// into the per-weapon and per-mode tables. All figures are whole numbers, so the sums do
// not depend on the order the matches finish in (the same tables for every --jobs).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.h"

namespace sim::balance {

// What one match is: drawn from its seed.
struct MatchPlan {
    int index = 0;
    std::uint64_t seed = 0;
    GameMode mode = GameMode::TDM;
    std::string map;
    int size = 16;
    int time = 300;  // seconds
    int goal = 50;   // the mode's first goal option
};

struct WeaponFigures {
    long kills = 0, headshots = 0, shots = 0, hits = 0, damage = 0;
    long killDistanceCm = 0, killsWithDistance = 0;
    long heldSeconds = 0;  // actor-seconds the weapon was in hand
};

struct MatchFigures {
    int index = 0;
    GameMode mode = GameMode::TDM;
    long lengthMs = 0;  // from the clock's start to the round's end
    bool byGoal = false;
    int winner = -1;  // 1 or 2: that team; 0: a draw; -1: a mode without teams
    long margin = 0;  // the winner's lead (team score, or kills of the best two players)
    long kills = 0;
    std::map<std::string, WeaponFigures> weapons;  // by weapon name

    // One line of whole numbers and names, for a job's pipe; Parse reads it back.
    std::string Serialize() const;
    static std::optional<MatchFigures> Parse(const std::string& line);
};

// Plays the match to its summary; none with `error` set when it did not get there.
std::optional<MatchFigures> PlayMatch(const MatchPlan& plan, std::string& error);

// The tables over all matches. `weaponOrder` is the weapon table's order.
struct Tables {
    std::vector<std::string> weaponRows, modeRows;  // as printed
    std::vector<std::string> weaponCsv, modeCsv;    // header first
};
Tables MakeTables(const std::vector<MatchFigures>& matches,
                  const std::vector<std::string>& weaponOrder);

}  // namespace sim::balance
