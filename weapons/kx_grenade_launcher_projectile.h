// The launcher's rocket: pushed forward once, it bursts into its explosion at the first
// thing it touches (never its own shooter), once.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "weapons/bullet_data.h"

namespace physics {
struct Collision;
}

class kx_GrenadeLauncherProjectile : public engine::Behaviour {
  public:
    std::string explosionPrefab;
    bool Pooled = false;
    bool detecting = true;
    BulletData bulletData;
    float instanceTime = 0.0f;
    float ExplosionRadius = 10.0f;
    float explosionLifeTime = 3.0f;

    void SetInfo(const BulletData& data);
    // Who fired it, when the data's origin does not tell (a mirrored shot).
    void SetShooter(engine::Transform& root);

    void OnCollisionEnter(const physics::Collision& collision) override;

  private:
    engine::Handle<engine::Transform> shooter_;
};
