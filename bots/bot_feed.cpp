// The kill feed messages of the bots, through the scene's kill feed.
#include "bots/bot_feed.h"

#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"

namespace bot_feed {

// !UNFINISHED! Until the scene's kill feed lands these raise the feed's event directly,
// in the feed's own message form; they move to kx_KillFeed once it is on main.
void Kill(const std::string& killer, const std::string& killed, int gunID, Team killerTeam,
          bool headShot) {
    net::NetTable t{{"mt", std::int32_t(0)},
                    {"killer", killer},
                    {"killed", killed},
                    {"gunid", std::int32_t(gunID)},
                    {"team", std::int32_t(static_cast<int>(killerTeam))},
                    {"headshot", headShot}};
    kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent, t);
}

void Message(const std::string& text) {
    net::NetTable t{{"mt", std::int32_t(2)}, {"message", text}};
    kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent, t);
}

int WeaponIdFor(const std::string& weaponName) {
    const kx_GameData* data = kx_GameData::Instance();
    int id = data ? data->GetWeaponID(weaponName) : -1;
    if (id != -1 && weaponName.rfind("cmd:", 0) != 0) return id;
    (void)data;
    return ~0;  // the first custom icon until the kill feed's icons are reachable
}

}  // namespace bot_feed
