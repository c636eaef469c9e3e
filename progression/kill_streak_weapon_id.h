// The kill-feed weapon id of a kill-streak weapon ("Helicopter", "Missile Gust"): the
// bitwise complement of its custom icon's index, as every non-table weapon is sent. A name
// the kill feed has not registered gets an id that names no icon and no table weapon.
#pragma once

#include <string_view>

int KillStreakWeaponID(std::string_view name);
