// One bot's statistics and one team slot: the records the bot manager keeps equal on every
// client of the room.
#pragma once

#include <string>

#include "core/enums.h"

struct BotsStats {
    std::string Name;
    int Kills = 0;
    int Deaths = 0;
    int Score = 0;
    ::Team Team = ::Team::None;
    int ViewID = 0;  // network view of the bot's current scene object

    bool operator==(const BotsStats&) const = default;
};

// Held by a real player (nickname), by a bot (name), or by nobody; empty is always "".
struct PlayersSlots {
    std::string Player;
    std::string Bot;

    bool operator==(const PlayersSlots&) const = default;
};
