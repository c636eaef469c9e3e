// Body animation from movement, states and weapon events.
#include "player/kx_player_animations.h"

#include "core/kx_game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "player/kx_animator_reload_event.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_footstep.h"
#include "player/kx_network_gun.h"
#include "player/kx_player_references.h"

// Finds the player references above this body in the hierarchy. PlayerRoot comes from them, or
// falls back to the topmost transform, since ControllerInfo measures local velocity and heading
// against it. Footsteps need both the game setting and a kx_Footstep, borrowed from the
// first-person controller when none was assigned.
void kx_PlayerAnimations::Awake() {
    kx_Behaviour::Awake();
    m_Transform = &transform();
    if (!m_animator) m_animator = GetComponent<engine::Animator>();
    kx_GameData* data = kx_GameData::Instance();
    useFootSteps = data && data->CalculateNetworkFootSteps;
    playerReferences = GetComponentInParent<kx_PlayerReferences>();
    if (kx_PlayerReferences* refs = playerReferences.get()) {
        PlayerRoot = &refs->transform();
        if (useFootSteps && !footstep) {
            if (kx_FirstPersonController* c = refs->firstPersonController.get())
                footstep = c->footstep;
        }
    }
    if (!PlayerRoot) PlayerRoot = &transform().root();
    bodyStateHash = engine::Animator::StringToHash("BodyState");
}

void kx_PlayerAnimations::OnEnable() {
    kx_Behaviour::OnEnable();
    kx_AnimatorReloadEvent::OnTPReload +=
        kx_Delegate<bool, engine::Animator*,
                    const engine::AnimatorStateInfo&>::Bind<&kx_PlayerAnimations::OnTPReload>(this);
}

// OnTPReload is a static event shared by the bodies, so the handler has to be removed while this
// one is disabled. The delegate is bound anew with the same method and object as in OnEnable,
// which is what lets it match.
void kx_PlayerAnimations::OnDisable() {
    kx_AnimatorReloadEvent::OnTPReload -=
        kx_Delegate<bool, engine::Animator*,
                    const engine::AnimatorStateInfo&>::Bind<&kx_PlayerAnimations::OnTPReload>(this);
    kx_Behaviour::OnDisable();
}

// ControllerInfo has to come before Animate and UpdateFootstep, which read the smoothed values it
// writes. deltaTime is kept in a field because UpdateStates runs the same steps outside this
// update and reuses the last frame's value, or 0.02 before the first one.
void kx_PlayerAnimations::OnUpdate() {
    if (!m_Update) return;
    deltaTime = engine::Time::deltaTime();
    ControllerInfo();
    Animate();
    UpperControll();
    UpdateFootstep();
    DropTilt();
}

void kx_PlayerAnimations::UpdateStates() {
    ControllerInfo();
    Animate();
    UpperControll();
}

void kx_PlayerAnimations::ControllerInfo() {
    // Share of the remaining gap closed in one update: at 0.02 s and a speed of 12 it is 0.24, so
    // a blend value going from 0 to 1 reaches 0.24, then about 0.42.
    const float k = deltaTime * lerpValueSpeed;
    engine::Transform* root = PlayerRoot.get();
    localVelocity = root ? root->InverseTransformDirection(velocity) : velocity;
    localVelocity.y = 0.0f;
    vertical = engine::Mathf::Lerp(vertical, localVelocity.z, k);
    horizontal = engine::Mathf::Lerp(horizontal, localVelocity.x, k);
    VelocityMagnitude = velocity.magnitude();
    const float heading = root ? root->eulerAngles().y : 0.0f;
    turnSpeed = engine::Mathf::DeltaAngle(lastYRotation, heading);
    TurnLerp = engine::Mathf::Lerp(TurnLerp, turnSpeed, k);
    movementSpeed = engine::Mathf::Lerp(movementSpeed, VelocityMagnitude, k);
    // The heading is sampled every second update, so a turn spans two updates.
    const bool wasParent = parent;
    parent = !parent;
    if (!wasParent) lastYRotation = heading;
}

void kx_PlayerAnimations::Animate() {
    engine::Animator* a = m_animator.get();
    if (!a) return;
    CheckStateChange();
    a->SetInteger(bodyStateHash, static_cast<int>(BodyState));
    a->SetFloat("Vertical", vertical);
    a->SetFloat("Horizontal", horizontal);
    a->SetFloat("Speed", movementSpeed);
    a->SetFloat("Turn", TurnLerp);
    a->SetBool("isGround", grounded);
}

// Acts once per change, by comparing with lastBodyState, which is updated last because the checks
// need both the old and the new state. Animate has already tested the animator, hence the
// unchecked dereference.
void kx_PlayerAnimations::CheckStateChange() {
    if (BodyState == lastBodyState) return;
    engine::Animator& a = *m_animator.get();
    if (lastBodyState == PlayerState::Sliding) a.CrossFadeInFixedTime("Move", 0.2f, 0);
    if (BodyState == PlayerState::Gliding) {
        a.Play("EmptyUpper", kUpperLayer);
        a.CrossFadeInFixedTime("gliding-1", 0.33f, 0);
    }
    if (BodyState == PlayerState::Sliding) a.Play("Slide", 0);
    if (BodyState == PlayerState::Dropping) a.Play("EmptyUpper", kUpperLayer);
    // DropTilt stops writing once the state is left, so its last tilt would stay on the body
    // without this reset.
    if (lastBodyState == PlayerState::Dropping) transform().setLocalRotation({});
    lastBodyState = BodyState;
}

void kx_PlayerAnimations::UpperControll() {
    engine::Animator* a = m_animator.get();
    if (!a) return;
    const PlayerFPState shown =
        FPState == PlayerFPState::FireAiming ? PlayerFPState::Firing : FPState;
    a->SetInteger("UpperState", static_cast<int>(shown));
}

float kx_PlayerAnimations::walkSpeed() const {
    kx_PlayerReferences* refs = playerReferences.get();
    kx_FirstPersonController* c = refs ? refs->firstPersonController.get() : nullptr;
    return c ? c->WalkSpeed : 4.5f;
}

float kx_PlayerAnimations::dropTiltTopSpeed() const {
    kx_PlayerReferences* refs = playerReferences.get();
    kx_FirstPersonController* c = refs ? refs->firstPersonController.get() : nullptr;
    return c ? c->dropTiltSpeedRange.y : 60.0f;
}

// Plays a step once currentStepInterval has passed, then picks the interval for the next one from
// the smoothed speed. With a walk speed of 4.5, above 5.5 uses the run rate, below 3.5 the crouch
// rate and the range between the walk rate. Climbing counts without ground contact and uses the
// "Generic" surface.
void kx_PlayerAnimations::UpdateFootstep() {
    kx_Footstep* steps = footstep.get();
    if (!useFootSteps || !steps || VelocityMagnitude < 0.3f || BodyState == PlayerState::Sliding)
        return;
    if (!grounded && BodyState != PlayerState::Climbing) return;
    const float now = engine::Time::time();
    if (now - steps->lastStepTime <= steps->currentStepInterval) return;
    steps->PlayStep(BodyState == PlayerState::Climbing ? std::string_view("Generic")
                                                       : steps->DetectSurface());
    const float walk = walkSpeed();
    if (movementSpeed > walk + 1.0f)
        steps->currentStepInterval = steps->runStepRate;
    else if (movementSpeed < walk - 1.0f)
        steps->currentStepInterval = steps->crouchStepRate;
    else
        steps->currentStepInterval = steps->walkStepRate;
    steps->lastStepTime = now;
}

void kx_PlayerAnimations::DropTilt() {
    if (BodyState != PlayerState::Dropping) return;
    // A top speed of 10 or less leaves no range to tilt over.
    const float range = dropTiltTopSpeed() - 10.0f;
    if (range <= 0.0f) return;
    const engine::Vector3 e = transform().localEulerAngles();
    // With the fallback top speed of 60 the range is 50, so a speed of 25 gives 0.5, and the
    // default linear curve makes that 35 of the 70 degrees. The Slerp below approaches this angle
    // over several frames.
    const float t = engine::Mathf::Clamp01(VelocityMagnitude / range);
    const float angle = engine::Mathf::Lerp(0.0f, kMaxDropTilt, dropTiltAngleCurve.Evaluate(t));
    transform().setLocalRotation(engine::Quaternion::Slerp(
        transform().localRotation(), engine::Quaternion::Euler(angle, e.y, e.z), deltaTime * 4.0f));
}

void kx_PlayerAnimations::PlayFireAnimation(GunType type) {
    engine::Animator* a = m_animator.get();
    if (!a) return;
    const char* state = nullptr;
    switch (type) {
        case GunType::Machinegun:
            state = "RifleFire";
            break;
        case GunType::Pistol:
            state = "PistolFire";
            break;
        case GunType::Knife:
            state = "FireKnife";
            break;
        case GunType::Launcher:
            state = "LauncherFire";
            break;
        default:
            return;
    }
    // Start time 0 restarts the clip, so rapid shots each show from the beginning.
    a->Play(state, kUpperLayer, 0.0f);
}

void kx_PlayerAnimations::SetNetworkWeapon(GunType type, kx_NetworkGun* gun) {
    cacheWeaponType = type;
    CurrentNetworkGun = gun;
    if (engine::Animator* a = m_animator.get()) {
        a->SetInteger("GunType", static_cast<int>(type));
        a->Play("Equip", kUpperLayer, 0.0f);
    }
    isWeaponsBlocked = false;
    IFirstPersonGun* local = gun ? gun->LocalGun.get() : nullptr;
    if (!local || !local->HasWeaponModel()) reloadSpeed = 1.0f;
    // Drops a reset still pending from an earlier switch; otherwise a quick second switch would
    // give hand IK back less than 0.3 s after its own equip clip began.
    CancelInvoke();
    Invoke(
        "ResetHandsIK", [this] { ResetHandsIK(); }, 0.3f);
}

// State 2 changes nothing, 1 blocks, and other values unblock. Blocking sends -1 as the gun type
// but leaves cacheWeaponType alone, so unblocking can restore the held weapon.
void kx_PlayerAnimations::OnWeaponBlock(int blockState) {
    if (blockState == 2) return;
    isWeaponsBlocked = blockState == 1;
    if (engine::Animator* a = m_animator.get())
        a->SetInteger("GunType", isWeaponsBlocked ? -1 : static_cast<int>(cacheWeaponType));
}

void kx_PlayerAnimations::OnTPReload(bool entering, engine::Animator* animator,
                                     const engine::AnimatorStateInfo& state) {
    engine::Animator* mine = m_animator.get();
    if (!mine || animator != mine) return;
    kx_NetworkGun* gun = CurrentNetworkGun.get();
    IFirstPersonGun* local = gun ? gun->LocalGun.get() : nullptr;
    if (!local || !local->HasWeaponModel()) return;
    reloadSpeed = 1.0f;
    if (entering) {
        // Fits the clip to the weapon's reload time, slowed by 0.1: a 2.5 s clip with a 2 s reload
        // gives 1.25 - 0.1 = 1.15. Leaving the state sends 1 again.
        const kx_GunInfo* info = gun->Info();
        // A reload time of 0 or less would give an infinite or negative speed.
        if (info && info->ReloadTime > 0.0f) reloadSpeed = state.length / info->ReloadTime - 0.1f;
    }
    mine->SetFloat("ReloadSpeed", reloadSpeed);
}

void kx_PlayerAnimations::OnGetHit() {
    engine::Animator* a = m_animator.get();
    if (!a) return;
    a->Play(engine::Random::Range(0, 2) == 0 ? "Right Hit" : "Left Hit", kHitLayer, 0.0f);
}

void kx_PlayerAnimations::HitPlayer() {
    engine::Animator* a = m_animator.get();
    if (!a) return;
    HitType = !HitType;
    a->SetInteger("HitType", HitType ? 1 : 0);
    a->SetTrigger("Hit");
}
