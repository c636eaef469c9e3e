// What a third-person weapon model (kx_NetworkGun) reuses of the first-person weapon of
// the same id on its player model: names, numbers and sounds, and the set-up of mirrored
// bullets and projectiles. weapons/ implements it on kx_Gun. Mirrored shots deal no damage.
#pragma once

#include <string>

#include "platform/engine/audio.h"
#include "platform/engine/math.h"
#include "platform/net/net_value.h"

namespace engine {
class GameObject;
}

// What a mirrored bullet or projectile is set up with (the shooter's copy alone hurts).
struct MirroredShotSettings {
    float MaxSpread = 0.0f;
    float Spread = 0.0f;
    float Speed = 0.0f;
    engine::Vector3 Position{};  // the shooter's root
};

class IFirstPersonGun {
  public:
    virtual ~IFirstPersonGun() = default;

    virtual int GunID() const = 0;
    // The pool entry its bullets are taken from.
    virtual const std::string& BulletName() const = 0;
    virtual float BulletSpeed() const = 0;
    virtual engine::Vector2 SpreadMinMax() const = 0;
    virtual engine::AudioClipRef FireSound() const = 0;
    // The weapon has its first-person model (reload timing reads it).
    virtual bool HasWeaponModel() const = 0;
    // Sets up a bullet just taken from the pool as a mirror of another client's shot.
    virtual void SetUpMirroredBullet(engine::GameObject& bullet,
                                     const MirroredShotSettings& settings) = 0;
    // Creates this weapon's thrown projectile as a mirror, placed and spinning; none when
    // the weapon throws nothing.
    virtual engine::GameObject* CreateMirroredProjectile(engine::Vector3 position,
                                                         engine::Quaternion rotation,
                                                         engine::Vector3 angularVelocity,
                                                         const MirroredShotSettings& settings) = 0;
    // A launcher's custom shot from another client ("position", "rotation"), already
    // checked to come from the owner of the view.
    virtual void FireCustomLogic(const net::NetTable& data) = 0;
};
