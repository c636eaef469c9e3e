// What the player's parts need of the weapon manager on the local player's weapon root.
// weapons/ implements it on kx_GunManager; player/ finds it under the player's root with
// kx_PlayerReferences::GunManager(). Every call comes from the owner's copy, on the main loop.
#pragma once

#include "platform/engine/math.h"

namespace engine {
class Animator;
class Transform;
}  // namespace engine

class IPlayerGunManager {
  public:
    virtual ~IPlayerGunManager() = default;

    // The weapon-table id of the weapon in hand, -1 while the hands are empty.
    virtual int GetCurrentGunID() const = 0;
    // Whether one of the equipped slots holds the weapon of that id.
    virtual bool HasWeapon(int gunID) const = 0;
    // Drops the weapon in hand at `point` as a floor pickup (death with DropGunOnDeath).
    virtual void ThrwoCurrent(bool autoDestroy, engine::Vector3 point) = 0;
    // Puts the weapon of that id in hand at once, without the switch animation (gun race).
    virtual void ChangeToInstant(int gunID) = 0;
    // The room plays gun race: weapons come from the race, not from slots or the floor.
    virtual void SetGunRace(bool isGunRace) = 0;
    // The animator of the first-person head and arms ("slide-start"), none without one.
    virtual engine::Animator* HeadAnimator() = 0;
    // Where the weapons are held; drops start there.
    virtual engine::Transform* WeaponRoot() = 0;
};
