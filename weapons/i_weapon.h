// Custom fire logic bound to a gun (the launcher): when a gun has one, it replaces the gun's
// own fire routines, and mirrors the shot on other clients from a keyed table.
#pragma once

#include "platform/engine/math.h"
#include "platform/net/net_value.h"

namespace engine {
class Transform;
}
class kx_Gun;

// The remote player's weapon a mirrored custom shot leaves from: the first-person weapon of
// the same id on this client (templates, sounds, speed) and where the remote weapon is.
struct kx_MirrorShooter {
    const kx_Gun* localGun = nullptr;
    engine::Vector3 weaponPosition;
    engine::Transform* shooterRoot = nullptr;  // the remote player's root: never hit by it
};

class IWeapon {
  public:
    virtual ~IWeapon() = default;
    virtual void Initialitate(kx_Gun& gun) = 0;
    virtual void OnFireDown() = 0;
    virtual void OnFire() = 0;
    // A remote player's shot: `data` is the table that player's client sent.
    virtual void TPFire(const kx_MirrorShooter& tpWeapon, const net::NetTable& data) = 0;
};
