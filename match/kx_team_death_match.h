// kx_TeamDeathMatch: two teams, a kill adds to the killer's team score, the first team to
// the room's goal wins the round.
#pragma once

#include "core/kx_nexo_helper.h"
#include "match/i_game_mode.h"

class kx_TeamDeathMatch : public kx_NexoHelper, public IGameMode {
  public:
    void Initialize() override {}
    void OnFinishTime(bool gameOver) override;
    void OnLocalPoint(int points, Team teamToAddPoint) override;
    void OnLocalPlayerKill() override;
    void OnLocalPlayerDeath() override {}
    void OnOtherPlayerEnter(const net::Player&) override {}
    void OnOtherPlayerLeave(const net::Player&) override {}
    void OnRoomPropertiesUpdate(const net::NetTable& propertiesThatChanged) override;
    bool isLocalPlayerWinner() const override;

  protected:
    void Awake() override;
};
