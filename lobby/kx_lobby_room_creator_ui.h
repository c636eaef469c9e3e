// kx_LobbyRoomCreatorUI: the room-creation form of the lobby: ten selectors (mode, map,
// size, goal, time, ping limit, bots, friendly fire, rounds, team selection), the name and
// password fields, the map preview, and the create button with the reason it cannot be used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/enums.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"

// The map preview of the form: the map's picture and its name.
struct kx_KorvoRoomPreview {
    engine::Handle<engine::ui::Image> MapPreview;
    engine::Handle<engine::ui::Text> MapNameText;
};

class kx_LobbyRoomCreatorUI : public engine::Behaviour,
                              public kx_SceneInstance<kx_LobbyRoomCreatorUI> {
  public:
    // [SECTION] widgets, in declared order (set by the scene)
    engine::Handle<engine::ui::Dropdown> MapSettingsSelector, MaxPlayersSelector, GameGoalSelector,
        TimeLimitSelector, GameModeSelector, MaxPingSelector, BotsActiveSelector,
        FriendlyFireSelector, PerRoundSelector, TeamSelectionSelector;
    engine::Handle<engine::ui::InputField> roomInputField;
    engine::Handle<engine::ui::InputField> roomPasswordInputField;
    kx_KorvoRoomPreview roomPreview;
    std::string defaultRoomName = "Server";
    std::vector<std::string> endPoints = {"Players", "Minute"};  // the unit words
    engine::Handle<engine::ui::Toggle> PrivateToggle;
    engine::Handle<engine::ui::Button> CreateButton;
    engine::Handle<engine::ui::Text> NoticeText;  // why the room cannot be created

    // [SECTION] what the form holds
    int Map() const;
    int GameMode() const;
    int MaxPlayer() const;
    int Goal() const;
    int TimeLimit() const;
    int MaxPing() const;
    std::string RoomName() const;
    std::string RoomPassword() const;
    bool IsPrivate() const { return !RoomPassword().empty(); }
    bool FriendlyFire() const;
    bool BotsActive() const;
    bool AutoTeamSelection() const;
    RoundStyle GamePerRound() const;
    // The reason nothing can be created with the current choices; empty when it can.
    const std::string& CannotCreateReason() const { return cannotCreate_; }

    // [SECTION] operations
    // Fills every selector; called each time the lobby is joined.
    void SetupSelectors();
    void SetupGameModeDependentsSelectors();
    void OnChangeGameMode(int id);
    void OnChangeMap(int id);
    void OnChangeRoomPrivate(bool toPrivate);

    void Awake() override;
    void OnDestroy() override;

  private:
    void fillMaps();
    void refreshCreatable();
    std::string cannotCreate_;
};
