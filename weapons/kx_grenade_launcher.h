// The launcher: custom fire logic of a gun that fires one rocket per press, sends the
// rocket's pose to the other clients, and mirrors a remote player's rocket from that pose.
#pragma once

#include "platform/engine/handle.h"
#include "weapons/i_weapon.h"

namespace engine {
class GameObject;
}

class kx_GrenadeLauncher : public IWeapon {
  public:
    float explosionRadious = 10.0f;
    kx_Gun* FPWeapon = nullptr;

    void Initialitate(kx_Gun& gun) override { FPWeapon = &gun; }
    void OnFireDown() override;
    void OnFire() override {}
    void TPFire(const kx_MirrorShooter& tpWeapon, const net::NetTable& data) override;
    // Fires without the fire-rate check.
    void Shoot();

  private:
    engine::GameObject* takeRocket(const kx_Gun& gun, engine::Vector3 position,
                                   engine::Quaternion rotation) const;
};
