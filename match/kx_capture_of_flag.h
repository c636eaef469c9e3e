// kx_CaptureOfFlag: two teams, each with a flag at home. Bring the other team's flag home
// while yours is there: a capture, a point for the team; the first team to the captures
// to win takes the round. It waits for enough players before it starts.
#pragma once

#include "core/kx_nexo_helper.h"
#include "core/kx_scene_instance.h"
#include "match/i_game_mode.h"
#include "platform/engine/handle.h"

class kx_FlagPoint;

class kx_CaptureOfFlag : public kx_NexoHelper,
                         public IGameMode,
                         public kx_SceneInstance<kx_CaptureOfFlag> {
  public:
    int ScorePerCapture = 500;
    int CapturesToWin = 3;  // the room's goal replaces it when the room has one
    engine::Handle<engine::GameObject> Content;
    engine::Handle<kx_FlagPoint> Team1Flag, Team2Flag;

    int Captures() const;

    void Initialize() override {}
    void OnFinishTime(bool gameOver) override;
    void OnLocalPoint(int points, Team teamToAddPoint) override;
    void OnLocalPlayerKill() override {}
    void OnLocalPlayerDeath() override {}
    void OnOtherPlayerEnter(const net::Player&) override {}
    void OnOtherPlayerLeave(const net::Player&) override {}
    void OnRoomPropertiesUpdate(const net::NetTable& propertiesThatChanged) override;
    bool isLocalPlayerWinner() const override;

  protected:
    void Awake() override;
    void OnDestroy() override;
};
