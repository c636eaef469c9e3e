// Kill-feed ids of the kill-streak weapons.
#include "progression/kill_streak_weapon_id.h"

#include <limits>

#include "match/kx_kill_feed.h"

int KillStreakWeaponID(std::string_view name) {
    const kx_KillFeed* feed = kx_KillFeed::Instance();
    const int index = feed ? feed->GetCustomIconIndex(name) : -1;
    // ~INT_MIN is INT_MAX: negative, and no feed has that many icons.
    return index >= 0 ? ~index : std::numeric_limits<int>::min();
}
