// The properties and options of the rooms the lobby creates.
#include "lobby/room_setup.h"

#include <algorithm>

#include "core/properties_keys.h"

namespace kx_RoomSetup {

// Builds what a new room is created with out of one KorvoRoomInfo. Options brings it together:
// Properties supplies the values, LobbyKeys names those the lobby lists, and MasterOnlyKeys names
// those only the master may write. Both key lists are function statics, built on first use and
// handed out by reference afterwards. A setting added to Properties also has to go into LobbyKeys,
// or it is neither listed nor reserved for the master.
const std::vector<std::string>& LobbyKeys() {
    static const std::vector<std::string> keys = {std::string(PropertiesKeys::TimeRoomKey),
                                                  std::string(PropertiesKeys::GameModeKey),
                                                  std::string(PropertiesKeys::SceneNameKey),
                                                  std::string(PropertiesKeys::RoomRoundKey),
                                                  std::string(PropertiesKeys::TeamSelectionKey),
                                                  std::string(PropertiesKeys::CustomSceneName),
                                                  std::string(PropertiesKeys::RoomGoal),
                                                  std::string(PropertiesKeys::RoomFriendlyFire),
                                                  std::string(PropertiesKeys::MaxPing),
                                                  std::string(PropertiesKeys::RoomPassword),
                                                  std::string(PropertiesKeys::WithBotsKey)};
    return keys;
}

const std::vector<std::string>& MasterOnlyKeys() {
    static const std::vector<std::string> keys = [] {
        // Starts from a copy of LobbyKeys, so a key added there becomes master-only as well; with
        // the three below the list has 11 + 3 = 14 entries.
        std::vector<std::string> k = LobbyKeys();
        k.emplace_back(PropertiesKeys::WaitingState);
        k.emplace_back(PropertiesKeys::TimeState);
        k.emplace_back(PropertiesKeys::RoomTime);
        return k;
    }();
    return keys;
}

// The value types matter to readers: the mode is stored as its enum name, while the round style is
// stored as an int.
net::NetTable Properties(const KorvoRoomInfo& room) {
    return {
        {std::string(PropertiesKeys::TimeRoomKey), room.time},
        {std::string(PropertiesKeys::GameModeKey), std::string(enumName(room.gameMode))},
        {std::string(PropertiesKeys::SceneNameKey), room.sceneName},
        {std::string(PropertiesKeys::RoomRoundKey), static_cast<int>(room.roundStyle)},
        {std::string(PropertiesKeys::TeamSelectionKey), room.autoTeamSelection},
        {std::string(PropertiesKeys::CustomSceneName), room.mapName},
        {std::string(PropertiesKeys::RoomGoal), room.goal},
        {std::string(PropertiesKeys::RoomFriendlyFire), room.friendlyFire},
        {std::string(PropertiesKeys::MaxPing), room.maxPing},
        {std::string(PropertiesKeys::RoomPassword),
         std::string(room.isPrivate() ? PrivateMark : "")},
        {std::string(PropertiesKeys::WithBotsKey), room.withBots},
    };
}

net::RoomOptions Options(const KorvoRoomInfo& room, bool publishUserId) {
    net::RoomOptions o;
    // Clamped before the cast because narrowing alone would wrap: 300 becomes 255 here instead of
    // 44, and -1 becomes 0 instead of 255.
    o.maxPlayers = static_cast<std::uint8_t>(std::clamp(room.maxPlayers, 0, 255));
    o.isVisible = true;
    o.isOpen = true;
    o.customRoomProperties = Properties(room);
    o.customRoomPropertiesForLobby = LobbyKeys();
    o.masterOnlyKeys = MasterOnlyKeys();
    o.cleanupCacheOnLeave = true;
    o.emptyRoomTtlMs = 0;
    o.publishUserId = publishUserId;
    o.uniqueNicknames = true;
    o.password = room.password;
    return o;
}

}  // namespace kx_RoomSetup
