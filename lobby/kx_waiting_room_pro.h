// kx_WaitingRoomPro: the waiting room's team change buttons and the master's editor of the
// room settings (map, mode, size, ping limit, time, goal, friendly fire, bots).
#pragma once

#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_game_data.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"

struct GameModeSettings;

class kx_WaitingRoomPro : public engine::Behaviour, public kx_SceneInstance<kx_WaitingRoomPro> {
  public:
    // Index 0 joins Team1, index 1 joins Team2.
    std::vector<engine::Handle<engine::ui::Button>> changeTeamButtons;
    engine::Handle<engine::ui::Button> RoomSettingsButton;
    engine::Handle<engine::GameObject> SettingsPanel;
    engine::Handle<engine::ui::Button> ConfirmButton;
    engine::Handle<engine::ui::Dropdown> mapSelector, gameModeSelector, maxPlayersSelector,
        pingSelector, timeLimitSelector, goalSelector, friendlyFireSelector, botsActiveSelector;
    std::string lastRoom;  // the room whose settings were last copied

    void UpdateTeamButtons();
    void UpdateSettingsButton();
    void OpenSettings();
    void OnChangeMode(int id);
    void ConfirmSettings();
    void CloseSettings();
    // What the editor offers for its mode: sizes at or above the players present, and the
    // maps that list the mode.
    const std::vector<int>& offeredSizes() const { return sizes_; }
    const std::vector<kx_GameData::SceneInfo>& offeredMaps() const { return maps_; }

    void Awake() override;
    void OnDestroy() override;

  private:
    const GameModeSettings* chosenMode() const;
    void fillModeDependents();
    std::vector<int> sizes_;
    std::vector<kx_GameData::SceneInfo> maps_;
};
