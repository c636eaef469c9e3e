// What the bots post to the room's kill feed: a kill (a player killed by a bot, a bot killed
// by a player or a bot) and the notice that a bot joined a team.
#pragma once

#include <string>

#include "core/enums.h"

namespace bot_feed {
void Kill(const std::string& killer, const std::string& killed, int gunID, Team killerTeam,
          bool headShot);
void Message(const std::string& text);
// A weapon name as the kill feed takes it: the table's id, or the complement of the custom
// icon's index for names "cmd:<icon>" and weapons outside the table.
int WeaponIdFor(const std::string& weaponName);
}  // namespace bot_feed
