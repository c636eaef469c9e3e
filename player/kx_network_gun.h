// One third-person weapon model of a player: what other clients see in its hands. Shows
// mirrored shots and throws (never any damage), reusing the first-person weapon of the same
// id on the same player model for its numbers, sounds and projectiles.
#pragma once

#include <string>

#include "core/kx_gun_info.h"
#include "platform/engine/audio.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/particles.h"
#include "player/i_first_person_gun.h"
#include "player/interface_ref.h"

class kx_PlayerNetwork;

class kx_NetworkGun : public engine::Behaviour {
  public:
    InterfaceRef<IFirstPersonGun> LocalGun;
    engine::Handle<engine::ParticleSystem> MuzzleFlash;
    engine::Handle<engine::GameObject> DesactiveOnOffAmmo;
    engine::Handle<engine::Transform> LeftHandPosition;
    engine::Handle<engine::AudioSource> Source;
    int WeaponID = -1;  // read from the first-person weapon on first use
    MirroredShotSettings m_BulletData;
    engine::Handle<engine::Transform> Root;
    engine::Handle<kx_PlayerNetwork> m_PS;

    // The weapon table's record of this weapon; none for an id outside the table.
    const kx_GunInfo* Info();
    // The weapon id, from the first-person weapon when it is known.
    int GetWeaponID();

    // A mirrored bullet towards `hit`, from the muzzle.
    void Fire(engine::Vector3 hit);
    // A mirrored thrown projectile.
    void FireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                     engine::Vector3 angularVelocity);
    void PlayFireSound();

  protected:
    void Awake() override;

  private:
    bool checkLocalGun();
    const kx_GunInfo* info_ = nullptr;
    int infoFor_ = -2;
};
