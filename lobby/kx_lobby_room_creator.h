// kx_LobbyRoomCreator: turns the creation form's choices into values (the chosen mode's
// size, goal and time, the map, the ping limit) and the room description they make. Every
// index is clamped to what there is to choose from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/game_mode_settings.h"
#include "core/korvo_room_info.h"
#include "core/kx_game_data.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"

class kx_LobbyRoomCreator : public engine::Behaviour, public kx_SceneInstance<kx_LobbyRoomCreator> {
  public:
    std::string defaultRoomPrefix = "Room";

    // The maps the mode can be played on (every map of the game data whose asset lists the
    // mode), in the game data's order.
    static std::vector<kx_GameData::SceneInfo> MapsFor(GameMode mode);
    // values[index] with the index clamped; nullopt for an empty list.
    static std::optional<int> Pick(const std::vector<int>& values, int index);

    // [SECTION] values of the form
    const GameModeSettings* GameModeInfo() const;
    std::vector<kx_GameData::SceneInfo> MapList() const;
    std::string RoomName() const;
    std::optional<kx_GameData::SceneInfo> Map() const;
    std::optional<int> MaxPlayers() const;
    int MaxPing() const;
    int Goal() const;
    std::optional<int> TimeLimit() const;
    bool AutoTeamSelection() const;
    bool BotsActive() const;

    // The room the form describes; nullopt when the form offers nothing to create.
    std::optional<KorvoRoomInfo> BuildRoomInfo() const;

    void Awake() override;
    void OnDestroy() override;
};
