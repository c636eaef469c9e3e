// kx_FreeForAll: everyone against everyone; the player (or bot) with most kills leads and
// the first to the room's goal wins. Ties go to the lower actor number, so every client
// names the same leader.
#pragma once

#include "core/kx_nexo_helper.h"
#include "match/i_game_mode.h"

class kx_FreeForAll : public kx_NexoHelper, public IGameMode {
  public:
    bool isSub = false;

    void Initialize() override {}
    void OnFinishTime(bool gameOver) override;
    void OnLocalPoint(int, Team) override {}
    void OnLocalPlayerKill() override {}
    void OnLocalPlayerDeath() override {}
    void OnOtherPlayerEnter(const net::Player&) override {}
    void OnOtherPlayerLeave(const net::Player&) override {}
    void OnRoomPropertiesUpdate(const net::NetTable&) override {}
    bool isLocalPlayerWinner() const override;

    // The leader's nick name: the room's player with most kills, or the local player.
    std::string LeaderName() const;
    // The winner: the leader, or the best bot when it reached the goal.
    std::string WinnerName() const;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void onPlayerProperties(const net::Player& player, const net::NetTable& changed,
                            const net::MessageInfo& info);
    void refresh();
};
