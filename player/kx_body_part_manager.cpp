// Hit box set-up, the ragdoll at death and the local player's respawn countdown.
#include "player/kx_body_part_manager.h"

#include <array>

#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "player/kx_body_part.h"
#include "player/kx_player_animations.h"
#include "player/kx_player_health_manager.h"
#include "player/match_link.h"

namespace {
using physics::HumanBone;
// The damageable bones in the order their indices are given out; the pelvis comes last so
// that it is a hit box too without moving the others.
constexpr std::array kHitBoxBones = {
    HumanBone::LeftUpperLeg,  HumanBone::LeftLowerLeg, HumanBone::RightUpperLeg,
    HumanBone::RightLowerLeg, HumanBone::Spine,        HumanBone::LeftUpperArm,
    HumanBone::LeftLowerArm,  HumanBone::Head,         HumanBone::RightUpperArm,
    HumanBone::RightLowerArm, HumanBone::Hips};
// Builds a player's hit boxes, keeps the bones passive while the body is animated and turns it
// into a ragdoll at death. SetUpHitBoxes fills HitBoxs and rigidBodys, which the ragdoll methods
// then walk. SetLocalRagdoll stores the velocity, runs Ragdolled and, unless the mode holds
// spawning until the round ends, starts RespawnCountdown on the dead body itself. The countdown
// either spawns the player and cleans up, or subscribes to the spawn event and leaves the cleaning
// to OnLocalSpawn.
constexpr float kHeadMultiplier = 10.0f;
}  // namespace

physics::BodyRig* kx_BodyPartManager::rig() const { return GetComponent<physics::BodyRig>(); }

void kx_BodyPartManager::Awake() {
    if (!m_Animator) m_Animator = GetComponent<engine::Animator>();
    if (!PlayerAnimation) PlayerAnimation = GetComponent<kx_PlayerAnimations>();
    SetKinematic(true);
    setBodiesLive(false);
}

void kx_BodyPartManager::setBodiesLive(bool live) {
    // While the body is animated its bones only need to be hit by rays: without their
    // bodies they are plain colliders that follow the bones, and the physics step pairs
    // none of them with the level. The bodies come to life for the ragdoll.
    for (auto& b : rigidBodys)
        if (b) b->setEnabled(live);
}

// The flag makes repeated calls harmless, which matters because OnDestroy and OnLocalSpawn call
// this too. The event must not keep a binding to a destroyed body.
void kx_BodyPartManager::OnDisable() {
    if (subscribedToSpawn_) {
        kx_EventHandler::onLocalPlayerSpawn -=
            kx_EventHandler::VoidEvent::Bind<&kx_BodyPartManager::OnLocalSpawn>(this);
        subscribedToSpawn_ = false;
    }
}

void kx_BodyPartManager::OnDestroy() { OnDisable(); }

// Carries on past a bone without a collider, so a false result can still leave usable hit boxes.
// Only the first such bone goes into missingBone; the log names each one.
bool kx_BodyPartManager::SetUpHitBoxes(std::string* missingBone) {
    HitBoxs.clear();
    physics::BodyRig* body = rig();
    if (!body || body->bones().empty()) {
        engine::Log::Warning("This player has not been ragdolled yet.");
        if (missingBone) *missingBone = "(no body rig)";
        return false;
    }
    bool complete = true;
    for (HumanBone bone : kHitBoxBones) {
        if (CreateHitBox(bone)) continue;
        if (complete && missingBone) *missingBone = physics::BoneName(bone);
        complete = false;
    }
    // Takes the bodies of all the rig's bones, not just those with a hit box, so the whole
    // skeleton falls together.
    rigidBodys.clear();
    for (const physics::BodyRig::Bone& b : body->bones())
        if (b.body) rigidBodys.emplace_back(b.body);
    RightHand = body->bone(HumanBone::RightHand);
    PelvisBone = body->bone(HumanBone::Hips);
    return complete;
}

bool kx_BodyPartManager::CreateHitBox(HumanBone bone) {
    physics::BodyRig* body = rig();
    physics::Collider* collider = body ? body->collider(bone) : nullptr;
    if (!collider) {
        engine::Log::Warning(std::string("The bone: ") + physics::BoneName(bone) +
                             " doesn't have a collider.");
        return false;
    }
    engine::GameObject& go = collider->gameObject();
    go.setLayer(physics::kPlayerLayer);
    go.setTag("BodyPart");
    BodyHitBox box;
    box.Name = go.name();
    box.Bone = bone;
    box.collider = collider;
    box.DamageMultiplier = bone == HumanBone::Head ? kHeadMultiplier : 1.0f;
    HitBoxs.push_back(box);
    // Reuses a part already on the bone, so running the set-up again renumbers it instead of
    // adding a second one.
    kx_BodyPart* part = go.GetComponent<kx_BodyPart>();
    if (!part) part = &go.AddComponent<kx_BodyPart>();
    // The index is the place in HitBoxs, not in kHitBoxBones: the head is 7 on a complete body,
    // but 6 if one leg bone was skipped.
    part->HitBoxIdentifier = static_cast<int>(HitBoxs.size()) - 1;
    part->BodyManager = this;
    // Looked up at the root, so the body must still hang under its player when the boxes are made.
    part->HealtScript = transform().root().GetComponent<kx_PlayerHealthManager>();
    return true;
}

void kx_BodyPartManager::SetKinematic(bool kinematic) {
    for (auto& b : rigidBodys)
        if (b) b->setKinematic(kinematic);
    // Before the set-up has filled rigidBodys, the rig itself is asked to switch its bones.
    if (rigidBodys.empty())
        if (physics::BodyRig* body = rig()) body->SetKinematic(kinematic);
}

void kx_BodyPartManager::ActiveLocalRagdoll(bool active) {
    for (BodyHitBox& box : HitBoxs)
        if (box.collider) box.collider->setEnabled(active);
    setBodiesLive(active);
    SetKinematic(!active);
}

void kx_BodyPartManager::IgnoreColliders(
    const std::vector<engine::Handle<physics::Collider>>& colliders, bool ignore) {
    // Gathered once, inactive children included; colliders added to the body later are not in the
    // list.
    if (allPlayerCollider.empty())
        for (physics::Collider* c : gameObject().GetComponentsInChildren<physics::Collider>(true))
            allPlayerCollider.emplace_back(c);
    for (auto& mine : allPlayerCollider) {
        if (!mine) continue;
        for (auto& other : colliders)
            if (other && other.get() != mine.get())
                physics::Physics::IgnoreCollision(*mine, *other, ignore);
    }
}

void kx_BodyPartManager::IgnorePlayerCollider() {
    engine::GameObject* local = engine::GameObject::FindWithTag("Player");
    physics::CharacterController* capsule =
        local ? local->GetComponent<physics::CharacterController>() : nullptr;
    // Without a local player in the scene nothing is ignored, so call this once that player
    // exists.
    if (!capsule) return;
    for (BodyHitBox& box : HitBoxs)
        if (box.collider) physics::Physics::IgnoreCollision(*box.collider, *capsule, true);
}

// autoDestroy separates the two uses: false for the owner's body, which must live on to run the
// countdown, true for a copy that removes itself after 10 seconds.
void kx_BodyPartManager::Ragdolled(engine::Vector3 hitPos, bool isExplosion, bool autoDestroy) {
    transform().setParent(nullptr, true);
    kx_PlayerAnimations* animations = PlayerAnimation.get();
    // The remote copy falls with the speed it was last seen moving at.
    const engine::Vector3 animationVelocity = animations ? animations->velocity : Velocity;
    if (engine::Animator* animator = m_Animator.get()) {
        if (!autoDestroy) {
            // Settle the local body into its current pose before it goes limp.
            animator->speed = 5.0f;
            if (animations) animations->UpdateStates();
            for (int i = 0; i < 4; ++i) animator->Update(1.0f);
        }
        // Switched off before the bodies come to life, so animation and physics don't both move
        // the bones.
        animator->setEnabled(false);
    }
    for (BodyHitBox& box : HitBoxs)
        if (box.collider) box.collider->setEnabled(true);
    setBodiesLive(true);
    if (physics::BodyRig* body = rig()) body->SetRagdoll(true);
    for (auto& handle : rigidBodys) {
        physics::Rigidbody* b = handle.get();
        if (!b) continue;
        b->setKinematic(false);
        b->setUseGravity(true);
        // The owner's body uses the velocity handed to SetLocalRagdoll, the other copies the one
        // read above, before the animations component is destroyed.
        if (ApplyVelocityToRagdoll) b->setVelocity(autoDestroy ? animationVelocity : Velocity);
        if (isExplosion) b->AddExplosionForce(kExplosionForce, hitPos, kExplosionRadius);
    }
    if (animations) engine::Destroy(animations);
    if (autoDestroy) engine::Destroy(&gameObject(), 10.0f);
}

void kx_BodyPartManager::SetLocalRagdoll(engine::Vector3 hitPos, engine::Transform* netRoot,
                                         engine::Vector3 velocity, bool isExplosion) {
    // The body has to be active before the countdown coroutine is started on it.
    gameObject().SetActive(true);
    Velocity = velocity;
    // The remote weapon stays in the dead hand.
    if (RightHand && netRoot) netRoot->setParent(RightHand.get(), false);
    Ragdolled(hitPos, isExplosion, false);
    const GameModeSettings* mode = kx_Extensions::GetModeInfo(GetGameMode());
    // No respawn follows in this mode until the round is over, so the kill camera panel goes at
    // once and no countdown starts.
    if (mode && mode->onPlayerDie == PlayerDieSpawn::SpawnAfterRoundFinish) {
        hideKillCamera();
        engine::Destroy(&gameObject(), 5.0f);
        return;
    }
    StartCoroutine(RespawnCountdown());
}

engine::Routine kx_BodyPartManager::RespawnCountdown() {
    kx_GameData* data = kx_GameData::Instance();
    // A third of the respawn time: with 5 seconds, the fade starts after about 3.33 and the spawn
    // is tried about 1.67 later.
    const float t = (data ? data->PlayerRespawnTime : 5.0f) / 3.0f;
    co_await engine::WaitForSeconds{2.0f * t};
    kx_UIReferences* frame = kx_UIReferences::Instance();
    if (frame && !match_link::MatchFinished()) frame->FadeBlackScreen(0.0f, 1.0f);
    co_await engine::WaitForSeconds{t};
    const Team team = kx_ExtensionsNet::GetPlayerTeam(LocalPlayer());
    // When the spawn is refused, the body and kill camera stay until the local player spawns some
    // other way.
    if (!match_link::SpawnPlayer(team)) {
        kx_EventHandler::onLocalPlayerSpawn +=
            kx_EventHandler::VoidEvent::Bind<&kx_BodyPartManager::OnLocalSpawn>(this);
        subscribedToSpawn_ = true;
        co_return;
    }
    cleanUpAfterRespawn();
}

void kx_BodyPartManager::OnLocalSpawn() {
    if (transform().parent()) return;  // a living player's body, not a dead one
    OnDisable();
    cleanUpAfterRespawn();
}

// Ends both routes, the countdown's own spawn and the later spawn event. Destroying the body comes
// last, as it carries this component.
void kx_BodyPartManager::cleanUpAfterRespawn() {
    if (engine::GameObject* cam = KillCameraCache.get()) engine::Destroy(cam);
    hideKillCamera();
    engine::Destroy(&gameObject());
}

void kx_BodyPartManager::hideKillCamera() {
    if (kx_UIReferences* frame = kx_UIReferences::Instance())
        if (engine::GameObject* panel = frame->KillCamUI.get()) panel->SetActive(false);
}
