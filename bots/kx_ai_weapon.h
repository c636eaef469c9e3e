// kx_AIWeapon: one weapon model a bot carries: which weapon of the table it is, its
// magazine, pellets and bursts, the pooled bullet it fires, its fire point, flash and sounds.
#pragma once

#include <string>
#include <vector>

#include "core/kx_gun_info.h"
#include "platform/engine/audio.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine {
class ParticleSystem;
class Transform;
}  // namespace engine
class kx_AIShooterWeapon;

namespace Korvo::Runtime::AI {

class kx_AIWeapon : public engine::Behaviour {
  public:
    int GunID = 0;
    int Bullets = 30;  // magazine size
    int bulletsPerShot = 1;
    int maxFollowingShots = 5;
    std::string BulletName = "bullet";
    engine::Handle<engine::Transform> FirePoint;
    engine::Handle<engine::ParticleSystem> MuzzleFlash;
    engine::AudioClipRef fireSound;
    std::vector<engine::AudioClipRef> reloadSounds;

    // The weapon record of GunID (the table's first weapon for an id outside it), cached.
    const kx_GunInfo& Info();
    void Initialize(kx_AIShooterWeapon&) {}

  private:
    const kx_GunInfo* m_info = nullptr;
};

}  // namespace Korvo::Runtime::AI
