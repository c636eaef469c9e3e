// The gun manager as the player's parts see it: on the weapon root next to the manager, it
// answers the player (weapon in hand, drop on death, gun race) and hands each call on.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "player/i_player_gun_manager.h"

class kx_GunManager;

class kx_GunManagerLink : public engine::Behaviour, public IPlayerGunManager {
  public:
    engine::Handle<kx_GunManager> manager;

    int GetCurrentGunID() const override;
    bool HasWeapon(int gunID) const override;
    void ThrwoCurrent(bool autoDestroy, engine::Vector3 point) override;
    void ChangeToInstant(int gunID) override;
    void SetGunRace(bool isGunRace) override;
    engine::Animator* HeadAnimator() override;
    engine::Transform* WeaponRoot() override;
};
