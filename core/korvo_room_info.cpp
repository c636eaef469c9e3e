// Reading a room's match settings from its properties.
#include "core/korvo_room_info.h"

#include "core/properties_keys.h"
#include "platform/engine/log.h"

namespace {

// Copies a room's custom properties into a typed record through small readers that give a default
// when a key is absent. The int and bool readers go through need, which logs a missing or null
// property but still returns what it found, so callers check only for a null pointer. GetMapInfo
// later matches the stored scene name against the game data.
const net::NetValue* need(const net::Room& room, std::string_view key) {
    const net::NetValue* v = net::find(room.customProperties, key);
    if (!v || v->isNull())
        engine::Log::Error("Room '" + room.name + "' has no property '" + std::string(key) + "'");
    return v;
}

int readInt(const net::Room& room, std::string_view key) {
    const net::NetValue* v = need(room, key);
    return v ? v->asInt() : 0;
}

bool readBool(const net::Room& room, std::string_view key) {
    const net::NetValue* v = need(room, key);
    return v ? v->asBool() : false;
}

std::string readString(const net::Room& room, std::string_view key) {
    // Skips need, so an absent text is not logged; a room without a password is an ordinary case.
    const net::NetValue* v = net::find(room.customProperties, key);
    return v ? v->asString() : std::string();
}

}  // namespace

KorvoRoomInfo::KorvoRoomInfo(const net::Room& r) : room(r) {
    roomName = r.name;
    mapName = readString(r, PropertiesKeys::CustomSceneName);
    sceneName = readString(r, PropertiesKeys::SceneNameKey);
    hasPassword = !readString(r, PropertiesKeys::RoomPassword).empty();
    // An absent or unknown mode name leaves gameMode at its default, TDM.
    if (auto mode = parseEnum<GameMode>(readString(r, PropertiesKeys::GameModeKey)))
        gameMode = *mode;
    goal = readInt(r, PropertiesKeys::RoomGoal);
    time = readInt(r, PropertiesKeys::TimeRoomKey);
    maxPing = readInt(r, PropertiesKeys::MaxPing);
    maxPlayers = r.maxPlayers;
    friendlyFire = readBool(r, PropertiesKeys::RoomFriendlyFire);
    withBots = readBool(r, PropertiesKeys::WithBotsKey);
    autoTeamSelection = readBool(r, PropertiesKeys::TeamSelectionKey);
    roundStyle = static_cast<RoundStyle>(readInt(r, PropertiesKeys::RoomRoundKey));
}

const kx_GameData::SceneInfo* KorvoRoomInfo::GetMapInfo() const {
    const kx_GameData* data = kx_GameData::Instance();
    if (!data) return nullptr;
    // The result points into the game data's own list, so it must not outlive that data.
    for (const auto& scene : data->AllScenes)
        if (scene.RealSceneName == sceneName) return &scene;
    return nullptr;
}
