// kx_AIAnimation: a bot's body. It drives the animator from the walking velocity, plays the
// hit reactions, and at death turns the body into a ragdoll pushed from where the damage
// came (with an explosion's force for grenades).
#pragma once

#include <vector>

#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

namespace engine {
class Animator;
}
namespace physics {
class Rigidbody;
class BodyRig;
}  // namespace physics
class kx_AIHitBox;
class kx_AIShooterReferences;

class kx_AIAnimation : public kx_Behaviour {
  public:
    static constexpr float kRagdollForce = 150.0f;
    static constexpr float kExplosionForce = 875.0f;
    static constexpr float kExplosionRadius = 7.0f;

    engine::Handle<engine::Animator> Anim;
    engine::Handle<physics::BodyRig> Rig;
    std::vector<physics::Rigidbody*> mRigidBody;  // the bot's own, destroyed with it
    std::vector<kx_AIHitBox*> HitBoxes;
    engine::Handle<kx_AIShooterReferences> References;

    void OnGetHit();
    // The body falls as a ragdoll pushed from `source`, at the hit box last hit.
    void Ragdoll(engine::Vector3 source, int lastHitBox, bool explosion);
    bool isRagdoll() const { return ragdoll_; }

    void OnUpdate() override;

  protected:
    void Awake() override;

  private:
    bool ragdoll_ = false;
    float lastYaw_ = 0.0f;
};
