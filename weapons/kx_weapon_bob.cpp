// The weapon bob: the state is chosen every frame, the swing moves every physics step.
#include "weapons/kx_weapon_bob.h"

#include <cmath>
#include <memory>

#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/world_local.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_weapon_match.h"

using engine::Quaternion;
using engine::Vector3;

namespace {
// Swings the weapon root on a sine wave tied to the owner's speed, rolls the camera root with it
// and triggers footsteps from the same wave. The physics step works out candidate phase speeds
// from the current velocity, then advances the phase; the frame update picks one of those speeds,
// with an amplitude, tilt and smoothing rate, from the movement state. The two share these fields,
// so what a frame chooses takes effect at the next physics step. Without an owner both return at
// once.
constexpr float kTwoPi = 2.0f * engine::Mathf::PI;
constexpr float kMoving = 0.1f;
// The sine stays above 0.97 from about 1.33 to 1.82 radians, a window some 0.49 wide. A phase step
// larger than that could jump over the peak and lose the footstep.
constexpr float kFootstep = 0.97f;

struct BobSettingsState {
    std::unique_ptr<kx_WeaponBobSettings> loaded;
};
engine::WorldLocal<BobSettingsState> g_settings;
}  // namespace

void kx_WeaponBobSettings::readFrom(const AssetReader& r) {
    r.field("WalkSpeedMultiplier", WalkSpeedMultiplier);
    r.field("RunSpeedMultiplier", RunSpeedMultiplier);
    r.field("EulerZAmount", EulerZAmount);
    r.field("RunEulerZAmount", RunEulerZAmount);
    r.field("EulerXAmount", EulerXAmount);
    r.field("RunEulerXAmount", RunEulerXAmount);
    r.field("idleBobbingSpeed", idleBobbingSpeed);
    r.field("WalkOscillationAmount", WalkOscillationAmount);
    r.field("RunOscillationAmount", RunOscillationAmount);
    r.field("WalkLerpSpeed", WalkLerpSpeed);
    r.field("RunLerpSpeed", RunLerpSpeed);
}

// The first call in a world creates the struct and reads the asset into it; later calls return the
// same one. It is stored before the lookup, so a missing asset leaves the defaults and is not
// searched for again.
const kx_WeaponBobSettings& kx_WeaponBobSettings::Instance() {
    BobSettingsState& s = *g_settings;
    if (!s.loaded) {
        s.loaded = std::make_unique<kx_WeaponBobSettings>();
        if (const nlohmann::json* asset = engine::Resources::FindJson("WeaponBobSettings")) {
            const AssetReader reader(*asset, "WeaponBobSettings.json");
            s.loaded->readFrom(reader);
            reader.warnUnread();
        }
    }
    return *s.loaded;
}

void kx_WeaponBob::Awake() {
    kx_Behaviour::Awake();
    if (!kx_WeaponMatch::OwnedHere(*this)) {  // a remote copy: its sync shows its weapons
        setEnabled(false);
        // Leaving early also keeps motor_ null, which both update callbacks test first.
        return;
    }
    // The pose at this moment becomes the rest pose that swings are measured from, so the root
    // must not be displaced yet.
    midpoint = transform().localPosition();
    localRotation = transform().localEulerAngles();
    Intensitity = 1.0f;
    motor_ = GetComponentInParent<IWeaponOwner>();
}

// With useAnim true the physics step leaves the transforms alone, but the wave and the footsteps
// keep running.
void kx_WeaponBob::AnimatedThis(std::function<void(PlayerState)> callback, bool useAnim) {
    AnimateCallback = std::move(callback);
    useAnimation = useAnim;
}

void kx_WeaponBob::standing() {
    bobbingSpeed = tempIdleSpeed;
    // A tenth of the walking swing, so 0.02 gives 0.002.
    BobbingAmount = settings.WalkOscillationAmount * 0.1f;
    lerp = settings.WalkLerpSpeed;
    eulerZ = settings.EulerZAmount;
    eulerX = settings.EulerXAmount;
}

// Snaps to the rest pose without smoothing. The phase is kept, so a later swing carries on from
// where it was.
void kx_WeaponBob::Stop() {
    standing();
    transform().setLocalPosition(midpoint);
    transform().setLocalEulerAngles(localRotation);
}

void kx_WeaponBob::OnUpdate() {
    if (!motor_) return;
    const PlayerState state = motor_->ControllerState();
    // Called before the early return below, so the callback hears of jumping and vehicle states
    // too.
    if (useAnimation && AnimateCallback) AnimateCallback(state);
    // The values chosen last stay in force during a jump or a ride.
    if (state == PlayerState::Jumping || state == PlayerState::InVehicle) return;
    const float speed = motor_->VelocityMagnitude();
    const bool locked = engine::Cursor::lockState() == engine::CursorLockMode::Locked;
    // A free cursor counts as standing even while the owner moves. Running is exempt from the
    // speed test, so it keeps its own values at any speed.
    if (!locked || (speed <= kMoving && state != PlayerState::Running)) {
        standing();
    } else if (state == PlayerState::Running) {
        bobbingSpeed = tempRunSpeed;
        BobbingAmount = settings.RunOscillationAmount;
        lerp = settings.RunLerpSpeed;
        eulerZ = settings.RunEulerZAmount;
        eulerX = settings.RunEulerXAmount;
    } else {
        bobbingSpeed = tempWalkSpeed;
        BobbingAmount = settings.WalkOscillationAmount;
        lerp = settings.WalkLerpSpeed;
        eulerZ = settings.EulerZAmount;
        eulerX = settings.EulerXAmount;
    }
}

void kx_WeaponBob::OnFixedUpdate() {
    if (!motor_) return;
    const float speed = motor_->VelocityMagnitude();
    const PlayerState state = motor_->ControllerState();
    const bool grounded = motor_->IsGrounded();
    // These are radians per physics step. At speed 5 with a multiplier of 1, walking gives 0.3,
    // about 21 steps a cycle. An idleBobbingSpeed of zero switches off all three.
    tempWalkSpeed = tempRunSpeed = tempIdleSpeed = 0.0f;
    if (settings.idleBobbingSpeed != 0.0f) {
        tempWalkSpeed = speed * 0.06f * settings.WalkSpeedMultiplier;
        tempRunSpeed = speed * 0.03f * settings.RunSpeedMultiplier;
        tempIdleSpeed = settings.idleBobbingSpeed;
    }
    waveslice = std::sin(2.0f * timer);
    waveslice2 = std::sin(timer);
    timer += bobbingSpeed;
    // Both sines repeat after a full turn, so the wrap causes no jump in the pose.
    if (timer > kTwoPi) timer -= kTwoPi;

    if (!useAnimation) {
        engine::Transform& t = transform();
        const float sdt = engine::Time::smoothDeltaTime();
        const Vector3 current = t.localPosition();
        Vector3 target = midpoint;
        if (waveslice != 0.0f && grounded && state != PlayerState::InVehicle) {
            const float c = waveslice * BobbingAmount * Intensitity;
            if (speed > kMoving && state != PlayerState::Idle) {
                // The height runs at twice the sideways frequency, so the weapon traces a figure
                // of eight. At phase pi/4 with amount 0.02 and full intensity it is 0.014 to the
                // side and 0.02 up. Depth keeps its current value.
                target = {midpoint.x + Intensitity * BobbingAmount * waveslice2, midpoint.y + c,
                          current.z};
                const Quaternion angles =
                    Quaternion::Euler(localRotation.x + waveslice * eulerX, localRotation.y,
                                      localRotation.z + waveslice2 * eulerZ);
                t.setLocalRotation(Quaternion::Slerp(t.localRotation(), angles, sdt * lerp));
                if (engine::Transform* cameraRoot = motor_->CameraRoot()) {
                    const float roll = waveslice2 * eulerZ * motor_->HeadBobMagnitude();
                    cameraRoot->setLocalRotation(Quaternion::Slerp(
                        cameraRoot->localRotation(), Quaternion::Euler(0, 0, roll), sdt * lerp));
                }
            } else {
                target = {midpoint.x, midpoint.y + c, current.z};
                t.setLocalRotation(
                    Quaternion::Slerp(t.localRotation(), Quaternion::identity(), sdt * 10.0f));
            }
        } else {
            t.setLocalRotation(
                Quaternion::Slerp(t.localRotation(), Quaternion::identity(), sdt * 12.0f));
        }
        // Smoothing closes a share of the gap per step: 0.02 s at rate 4 moves 8% of the way.
        t.setLocalPosition(Vector3::Lerp(current, target, sdt * lerp));
    }

    // Two steps per swing: one at the top of the sine, one at the bottom.
    if (grounded && state != PlayerState::InVehicle && speed > kMoving) {
        // The flag lets each peak sound once, although several steps may land above the threshold,
        // and forces the feet to alternate.
        if (waveslice2 >= kFootstep && !rightFoot) {
            motor_->PlayFootStepAudio(true);
            rightFoot = true;
        } else if (waveslice2 <= -kFootstep && rightFoot) {
            motor_->PlayFootStepAudio(false);
            rightFoot = false;
        }
    }
}
