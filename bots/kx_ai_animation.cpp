// A bot's body animation, hit reactions and ragdoll.
#include "bots/kx_ai_animation.h"

#include <cmath>

#include "bots/kx_ai_hit_box.h"
#include "bots/kx_ai_shooter_network.h"
#include "bots/kx_ai_shooter_references.h"
#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/body_rig.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace {
// Feeds the animator each frame from the bot's velocity and turning, plays hit reactions, and
// hands the body to physics at death. Awake finds the animator and the references that OnUpdate
// reads. Ragdoll sets ragdoll_, which nothing here clears, and from then on OnUpdate and OnGetHit
// do nothing.
constexpr int kHitLayer = 2;
struct Hashes {
    int vertical = engine::Animator::StringToHash("Vertical");
    int horizontal = engine::Animator::StringToHash("Horizontal");
    int speed = engine::Animator::StringToHash("Speed");
    int turn = engine::Animator::StringToHash("Turn");
    int ground = engine::Animator::StringToHash("isGround");
};
const Hashes& hashes() {
    static const Hashes h;  // names' hashes: constants, not game state
    return h;
}
}  // namespace

void kx_AIAnimation::Awake() {
    kx_Behaviour::Awake();
    if (!Anim) Anim = gameObject().GetComponentInChildren<engine::Animator>(true);
    References = gameObject().GetComponentInParent<kx_AIShooterReferences>();
    // Starting from the present yaw keeps the first frame from showing a false turn.
    lastYaw_ = transform().root().eulerAngles().y;
}

void kx_AIAnimation::OnUpdate() {
    engine::Animator* a = Anim.get();
    if (!a || ragdoll_) return;
    kx_AIShooterReferences* refs = References.get();
    if (!refs) return;
    engine::Vector3 velocity{};
    kx_AIShooterNetwork* network = refs->shooterNetwork.get();
    // A bot not driven here takes the velocity its network part holds; otherwise the agent's is
    // used, and with neither it stays zero.
    if (network && !network->drivesLocally())
        velocity = network->Velocity;
    else if (const nav::NavMeshAgent* agent = refs->Agent.get())
        velocity = agent->velocity();
    engine::Transform& root = transform().root();
    const engine::Vector3 local = root.InverseTransformDirection(velocity);
    const float yaw = root.eulerAngles().y;
    const float dt = engine::Time::deltaTime();
    // DeltaAngle takes the short way round: from 350 to 10 degrees is +20, which over 0.02 s gives
    // 1000 degrees a second. A zero frame time gives no turn instead of a division by zero.
    const float turn = dt > 0 ? engine::Mathf::DeltaAngle(lastYaw_, yaw) / dt : 0.0f;
    lastYaw_ = yaw;
    const Hashes& h = hashes();
    a->SetFloat(h.vertical, local.z);
    a->SetFloat(h.horizontal, local.x);
    a->SetFloat(h.speed, velocity.magnitude());
    a->SetFloat(h.turn, turn);
    a->SetBool(h.ground, true);
}

void kx_AIAnimation::OnGetHit() {
    engine::Animator* a = Anim.get();
    if (!a || ragdoll_) return;
    a->Play(engine::Random::value() < 0.5f ? "Right Hit" : "Left Hit", kHitLayer, 0.0f);
}

void kx_AIAnimation::Ragdoll(engine::Vector3 source, int lastHitBox, bool explosion) {
    if (ragdoll_) return;
    ragdoll_ = true;
    if (engine::Animator* a = Anim.get()) a->setEnabled(false);
    if (physics::BodyRig* rig = Rig.get()) rig->SetRagdoll(true);
    const engine::Vector3 push = (transform().root().position() - source).normalized();
    engine::Vector3 at = transform().root().position();
    // An index outside the list, such as -1, or an empty entry leaves the push at the root's
    // position.
    if (lastHitBox >= 0 && lastHitBox < static_cast<int>(HitBoxes.size()) && HitBoxes[lastHitBox])
        at = HitBoxes[static_cast<std::size_t>(lastHitBox)]->transform().position();
    // HitBoxes and mRigidBody are matched by index, so both must be filled in the same order; the
    // shorter one ends the loop.
    for (std::size_t i = 0; i < HitBoxes.size() && i < mRigidBody.size(); ++i) {
        physics::Rigidbody* body = mRigidBody[i];
        if (!body) continue;
        // This must come before the forces, which a kinematic body does not respond to. Each body
        // then gets the full push, not a share of it.
        body->setKinematic(false);
        if (kx_AIHitBox* box = HitBoxes[i]; box && box->m_Collider)
            box->m_Collider->setEnabled(true);
        body->AddForceAtPosition(push * kRagdollForce, at);
        if (explosion) body->AddExplosionForce(kExplosionForce, source, kExplosionRadius);
    }
}
