// The room-creation form's choices as values, and the room description they make.
#include "lobby/kx_lobby_room_creator.h"

#include <algorithm>

#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_room_creator_ui.h"

// Reads the creation form on demand and keeps no choice of its own, so a getter's answer follows
// the selectors as they stand at the call. The form's mode index picks a GameModeSettings from the
// lobby, and the size, goal, time, bot, team and map getters work from that mode. BuildRoomInfo
// gathers their answers into one room description, or gives none when a needed part is missing.
// The lobby and the form are reached through their scene instances, and an absent one yields an
// empty, zero or false result instead of a crash.
void kx_LobbyRoomCreator::Awake() { ClaimInstance(*this); }
void kx_LobbyRoomCreator::OnDestroy() { ReleaseInstance(*this); }

std::vector<kx_GameData::SceneInfo> kx_LobbyRoomCreator::MapsFor(GameMode mode) {
    std::vector<kx_GameData::SceneInfo> out;
    const kx_GameData* data = kx_GameData::Instance();
    if (!data) return out;
    const kx_Lobby* lobby = kx_Lobby::Instance();
    // Points at the lobby's own hook rather than copying it, and stays null when the hook is
    // empty, since calling an empty std::function throws.
    const auto* filter = lobby && lobby->Hooks.mapHasMode ? &lobby->Hooks.mapHasMode : nullptr;
    for (const auto& map : data->AllScenes)
        if (!filter || (*filter)(map.RealSceneName, mode)) out.push_back(map);
    return out;
}

std::optional<int> kx_LobbyRoomCreator::Pick(const std::vector<int>& values, int index) {
    // The empty check has to come first: with no values the clamp's upper bound would be -1, below
    // its lower bound, which std::clamp does not allow. With {4, 8, 12}, index 7 becomes 2 and
    // gives 12, while index -1 becomes 0 and gives 4.
    if (values.empty()) return std::nullopt;
    return values[static_cast<std::size_t>(std::clamp(index, 0, int(values.size()) - 1))];
}

const GameModeSettings* kx_LobbyRoomCreator::GameModeInfo() const {
    const kx_Lobby* lobby = kx_Lobby::Instance();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    if (!lobby || !form || lobby->GameModes.empty()) return nullptr;
    const int i = std::clamp(form->GameMode(), 0, int(lobby->GameModes.size()) - 1);
    // The pointer goes into the lobby's GameModes vector, so use it at once and don't keep it
    // across a change of that vector.
    return &lobby->GameModes[static_cast<std::size_t>(i)];
}

// The map selector's positions count in this filtered list, not in AllScenes. The form fills the
// selector from here and Map() indexes it again, so both must keep the same order.
std::vector<kx_GameData::SceneInfo> kx_LobbyRoomCreator::MapList() const {
    const GameModeSettings* mode = GameModeInfo();
    return mode ? MapsFor(mode->gameMode) : std::vector<kx_GameData::SceneInfo>{};
}

std::string kx_LobbyRoomCreator::RoomName() const {
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    return form ? form->RoomName() : std::string();
}

std::optional<kx_GameData::SceneInfo> kx_LobbyRoomCreator::Map() const {
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    auto maps = MapList();
    if (!form || maps.empty()) return std::nullopt;
    return maps[static_cast<std::size_t>(std::clamp(form->Map(), 0, int(maps.size()) - 1))];
}

std::optional<int> kx_LobbyRoomCreator::MaxPlayers() const {
    const GameModeSettings* mode = GameModeInfo();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    if (!mode || !form) return std::nullopt;
    return Pick(mode->maxPlayers, form->MaxPlayer());
}

int kx_LobbyRoomCreator::MaxPing() const {
    const kx_Lobby* lobby = kx_Lobby::Instance();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    if (!lobby || !form) return 0;
    // A missing limit becomes 0 rather than nullopt, so an empty ping list does not stop
    // BuildRoomInfo.
    return Pick(lobby->MaxPing, form->MaxPing()).value_or(0);
}

int kx_LobbyRoomCreator::Goal() const {
    const GameModeSettings* mode = GameModeInfo();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    return mode && form ? mode->GetGoalValue(form->Goal()) : 0;
}

std::optional<int> kx_LobbyRoomCreator::TimeLimit() const {
    const GameModeSettings* mode = GameModeInfo();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    if (!mode || !form) return std::nullopt;
    return Pick(mode->timeLimits, form->TimeLimit());
}

bool kx_LobbyRoomCreator::AutoTeamSelection() const {
    const GameModeSettings* mode = GameModeInfo();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    // The mode can force automatic teams whatever the selector says; only when it doesn't does the
    // form decide.
    if (mode && mode->AutoTeamSelection) return true;
    return form && form->AutoTeamSelection();
}

bool kx_LobbyRoomCreator::BotsActive() const {
    const GameModeSettings* mode = GameModeInfo();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    // The mode is asked as well as the form because the bots selector is merely hidden for a mode
    // without bots and keeps its value. An "on" left from an earlier mode must not count.
    return mode && mode->supportBots && form && form->BotsActive();
}

std::optional<KorvoRoomInfo> kx_LobbyRoomCreator::BuildRoomInfo() const {
    const GameModeSettings* mode = GameModeInfo();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    auto map = Map();
    auto maxPlayers = MaxPlayers();
    auto time = TimeLimit();
    // These are the parts a room can't do without, and they match the reasons refreshCreatable
    // gives for disabling the create button. Ping limit and goal are not checked, as they fall
    // back on their own.
    if (!mode || !form || !map || !maxPlayers || !time) return std::nullopt;
    KorvoRoomInfo info;
    info.roomName = RoomName();
    if (info.roomName.empty()) info.roomName = form->defaultRoomName;
    info.mapName = map->ShowName;
    info.sceneName = map->RealSceneName;
    info.maxPlayers = *maxPlayers;
    info.maxPing = MaxPing();
    info.goal = Goal();
    info.gameMode = mode->gameMode;
    // Passed on in the unit of timeLimits, which the form divides by 60 to show minutes.
    info.time = *time;
    info.password = form->RoomPassword();
    info.friendlyFire = form->FriendlyFire();
    info.autoTeamSelection = AutoTeamSelection();
    info.withBots = BotsActive();
    info.roundStyle = form->GamePerRound();
    return info;
}
