// kx_RoomMenu: the menu layer of a map scene. It reads the pause and scoreboard keys, keeps
// the flags the rest of the game reads before taking input (cursor locked, playing,
// finished), joins a team chosen in the menu, and takes the client back to the lobby once
// the room has been left, whichever way out it was.
#pragma once

#include <functional>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/input.h"

class kx_RoomMenu : public kx_Behaviour, public kx_SceneInstance<kx_RoomMenu> {
  public:
    engine::KeyCode ScoreboardKey = engine::KeyCode::N;
    engine::KeyCode PauseMenuKey = engine::KeyCode::Escape;
    std::function<void(Team)> onWaitUntilRoundFinish;
    bool isCursorLocked = false;
    bool isPlaying = false;
    bool isFinish = false;
    bool isApplicationQuitting = false;

    // The menu's team join: the same as the automatic choice with the chosen team.
    void JoinTeam(Team team);
    void TogglePause();
    void OnAutoTeam();
    // Saves the statistics and leaves the room (the main menu at once when not connected).
    static void LeftOfRoom();
    // The room was left: back to the lobby after the fade and any pending save.
    void OnLeftRoom();
    bool isLeaving() const { return leaving_; }

    void OnUpdate() override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationQuit() override { isApplicationQuitting = true; }

  private:
    void onSpawn();
    void onDeath();
    engine::Routine backToLobby();
    bool subscribed_ = false;
    bool leaving_ = false;
};
