// The third-person body of a player: its hit boxes (set up when a template is built), its
// ragdoll at death, and the local player's respawn countdown that runs on the dead body.
#pragma once

#include <string>
#include <vector>

#include "core/kx_nexo_helper.h"
#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"
#include "platform/physics/body_rig.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "player/body_hit_box.h"

class kx_PlayerAnimations;

class kx_BodyPartManager : public kx_NexoHelper {
  public:
    // Force and radius of the push an explosion gives a dead body.
    static constexpr float kExplosionForce = 875.0f;
    static constexpr float kExplosionRadius = 7.0f;

    std::vector<BodyHitBox> HitBoxs;
    std::vector<engine::Handle<physics::Rigidbody>> rigidBodys;
    bool ApplyVelocityToRagdoll = true;
    engine::Handle<kx_PlayerAnimations> PlayerAnimation;
    engine::Handle<engine::Animator> m_Animator;
    engine::Handle<engine::Transform> RightHand;
    engine::Handle<engine::Transform> PelvisBone;
    engine::Handle<engine::GameObject> KillCameraCache;
    engine::Vector3 Velocity{};
    std::vector<engine::Handle<physics::Collider>> allPlayerCollider;

    // Builds the hit boxes from the body's rig (template build time). False, with the
    // bone named in the log (and in missingBone), when the body is not a rig or a hit box
    // bone has no collider.
    bool SetUpHitBoxes(std::string* missingBone = nullptr);
    // One hit box on that bone; false when the bone has no collider.
    bool CreateHitBox(physics::HumanBone bone);

    // The owner's death: the body leaves the player, keeps the remote weapon in its
    // hand, falls, and counts down to the respawn.
    void SetLocalRagdoll(engine::Vector3 hitPos, engine::Transform* netRoot,
                         engine::Vector3 velocity, bool isExplosion);
    // Any copy's death: detach, switch the animator off, let the bones fall.
    void Ragdolled(engine::Vector3 hitPos, bool isExplosion, bool autoDestroy);
    void ActiveLocalRagdoll(bool active);
    void SetKinematic(bool kinematic);
    // Hit boxes no longer push the local player's capsule (team mates).
    void IgnorePlayerCollider();
    void IgnoreColliders(const std::vector<engine::Handle<physics::Collider>>& colliders,
                         bool ignore);

  protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    engine::Routine RespawnCountdown();
    void OnLocalSpawn();
    void cleanUpAfterRespawn();
    void hideKillCamera();
    void setBodiesLive(bool live);
    physics::BodyRig* rig() const;
    bool subscribedToSpawn_ = false;
};
