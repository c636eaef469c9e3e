// One kill feed message: its kind and the record a receiver builds from it.
#pragma once

#include <string>

#include "core/enums.h"

enum class KillFeedMessageType : int { WeaponKillEvent = 0, TeamHighlightMessage = 1, Message = 2 };

namespace Korvo::Internal::Structures {

struct KillFeed {
    std::string Killer;
    std::string Killed;
    std::string Message;
    bool HeadShot = false;
    int GunID = 0;  // >= 0: a weapon of the table; < 0: custom icon ~GunID
    Team KillerTeam = Team::None;
    KillFeedMessageType messageType = KillFeedMessageType::Message;
};

}  // namespace Korvo::Internal::Structures
