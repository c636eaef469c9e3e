// kx_WaitingRoomUI: the waiting screen: the room's settings, the players under their team
// headers with their ready marks, the player count, the start or ready button, the leave
// question and the loading panel of the map move.
#pragma once

#include <string>
#include <vector>

#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

class kx_WaitingPlayerUI;

class kx_WaitingRoomUI : public engine::Behaviour, public kx_SceneInstance<kx_WaitingRoomUI> {
  public:
    // One team's part of the list: its title and the container of its rows.
    struct TeamHeader {
        engine::Handle<engine::GameObject> Root;
        engine::Handle<engine::ui::Text> Title;
        engine::Handle<engine::GameObject> Content;
    };

    // [SECTION] widgets (set by the scene)
    engine::Handle<engine::GameObject> Content;
    std::string WaitingPlayerPrefab = "WaitingPlayer";
    engine::Handle<engine::GameObject> LoadingMapUI, StartScreen, LeaveConfirmUI,
        waitingRequiredPlayersUI, PlayerListPanel;
    engine::Handle<engine::ui::Text> RoomNameText, MapNameText, GameModeText, TimeText, GoalText,
        BotsText, FriendlyFireText, PlayerCountText;
    engine::Handle<engine::ui::Image> MapPreview;
    std::vector<TeamHeader> PlayerListHeaders;
    // Index 0: the master's start button; index 1: the others' ready button.
    std::vector<engine::Handle<engine::ui::Button>> readyButtons;
    engine::Handle<engine::ui::Text> ReadyButtonText;
    std::vector<engine::Handle<kx_WaitingPlayerUI>> playerListCache;

    // [SECTION] operations
    void Show(bool shown);
    bool isShown() const;
    void UpdatePlayerCount();
    void UpdateRoomInfoUI();
    // Rebuilds the rows: everybody under one header in a one-team mode, else by team.
    void UpdatePlayerList();
    // The ready marks of the rows as they are.
    void RefreshReadyMarks();
    void SetReadyButtonText(bool ready);
    // The time limit as the screen shows it: minutes and seconds, "10:00" for 600 s.
    static std::string ShownTime(int seconds);

    void Awake() override;
    void OnDestroy() override;

  private:
    std::size_t rowsInUse_ = 0;
};
