// kx_GunRace: every kill moves the killer on to the next gun of the race; the first to kill
// with every gun of the race wins. Everyone plays alone.
#pragma once

#include <string>
#include <vector>

#include "core/kx_behaviour.h"
#include "core/kx_gun_info.h"
#include "core/kx_scene_instance.h"
#include "match/i_game_mode.h"
#include "platform/engine/handle.h"

class kx_GunRace : public kx_Behaviour, public IGameMode, public kx_SceneInstance<kx_GunRace> {
  public:
    std::vector<int> GunOrderList;  // gun ids, the race's order
    int CurrentLocalGun = 0;        // index into GunOrderList of the local player's gun
    std::string ScoreText;          // the leader display as shown

    // The firearms of the weapon table in table order: the race a map gets by default.
    static std::vector<int> DefaultOrder();

    // Moves the local player on to the next gun (back to the first after the last) and
    // equips it; the new index.
    int GetNextGun();
    int GetCurrentGun() const;
    // The gun of `guns` whose id is the current gun id, none when absent.
    const kx_GunInfo* GetGunInfo(const std::vector<kx_GunInfo>& guns) const;

    void Initialize() override {}
    void OnFinishTime(bool gameOver) override;
    void OnLocalPoint(int, Team) override {}
    // One advance per kill of the local player.
    void OnLocalPlayerKill() override { GetNextGun(); }
    void OnLocalPlayerDeath() override {}
    void OnOtherPlayerEnter(const net::Player&) override {}
    void OnOtherPlayerLeave(const net::Player&) override {}
    void OnRoomPropertiesUpdate(const net::NetTable&) override {}
    bool isLocalPlayerWinner() const override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void onPlayerProperties(const net::Player& player, const net::NetTable& changed,
                            const net::MessageInfo& info);
    void refresh();
    bool registered_ = false;
    bool subscribed_ = false;
};
