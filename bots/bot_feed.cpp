// The kill feed messages of the bots, through the scene's kill feed.
#include "bots/bot_feed.h"

#include <limits>

#include "core/kx_game_data.h"
#include "match/kx_kill_feed.h"

namespace bot_feed {

void Kill(const std::string& killer, const std::string& killed, int gunID, Team killerTeam,
          bool headShot) {
    if (kx_KillFeed* feed = kx_KillFeed::Instance())
        feed->SendKillMessageEvent(killer, killed, gunID, killerTeam, headShot);
}

void Message(const std::string& text) {
    if (kx_KillFeed* feed = kx_KillFeed::Instance()) feed->SendMessageEvent(text, false);
}

int WeaponIdFor(const std::string& weaponName) {
    const kx_GameData* data = kx_GameData::Instance();
    const int id = data ? data->GetWeaponID(weaponName) : -1;
    constexpr std::string_view kCustom = "cmd:";
    const bool custom = weaponName.find(kCustom) != std::string::npos;
    if (id != -1 && !custom) return id;
    std::string icon = weaponName;
    if (const std::size_t at = icon.find(kCustom); at != std::string::npos)
        icon.erase(at, kCustom.size());
    const kx_KillFeed* feed = kx_KillFeed::Instance();
    const int index = feed ? feed->GetCustomIconIndex(icon) : -1;
    // Without such an icon the complement of -1 would be weapon 0 of the table: a value
    // that names no icon shows none instead.
    return index >= 0 ? ~index : std::numeric_limits<int>::min();
}

}  // namespace bot_feed
