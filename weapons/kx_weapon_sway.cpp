// The weapon sway: look lag, push, strafe roll and the landing kick.
#include "weapons/kx_weapon_sway.h"

#include <algorithm>

#include "core/kx_event_handler.h"
#include "input/kx_game_input.h"
#include "platform/engine/camera.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "weapons/kx_weapon_match.h"

using engine::Quaternion;
using engine::Vector3;

void kx_WeaponSway::Awake() {
    kx_Behaviour::Awake();
    // Returns before the rest pose is stored; a disabled copy has no use for it.
    if (!kx_WeaponMatch::OwnedHere(*this)) {  // a remote copy: its sync shows its weapons
        setEnabled(false);
        return;
    }
    defaultPosition = transform().localPosition();
    defaultEuler = transform().localEulerAngles();
    defaultRotation = transform().localRotation();
    // Amount is the working strength that OnUpdate reads; ResetSettings puts it back to this same
    // value.
    Amount = delayAmplitude;
}

void kx_WeaponSway::OnEnable() {
    kx_Behaviour::OnEnable();
    kx_EventHandler::onPlayerLand += kx_EventHandler::VoidEvent::Bind<&kx_WeaponSway::onLand>(this);
    kx_EventHandler::onLocalAimChanged +=
        kx_EventHandler::BoolEvent::Bind<&kx_WeaponSway::onAimChanged>(this);
    kx_EventHandler::onChangeWeapon +=
        kx_EventHandler::EventChangeWeapon::Bind<&kx_WeaponSway::onChangeWeapon>(this);
}

// Each removal binds the same method and object as its addition in OnEnable, so the two lists must
// change together.
void kx_WeaponSway::OnDisable() {
    kx_EventHandler::onPlayerLand -= kx_EventHandler::VoidEvent::Bind<&kx_WeaponSway::onLand>(this);
    kx_EventHandler::onLocalAimChanged -=
        kx_EventHandler::BoolEvent::Bind<&kx_WeaponSway::onAimChanged>(this);
    kx_EventHandler::onChangeWeapon -=
        kx_EventHandler::EventChangeWeapon::Bind<&kx_WeaponSway::onChangeWeapon>(this);
    kx_Behaviour::OnDisable();
}

void kx_WeaponSway::OnUpdate() {
    // With the cursor free, as in a menu, the weapon holds its last pose.
    if (engine::Cursor::lockState() != engine::CursorLockMode::Locked) return;
    deltaTime = engine::Time::smoothDeltaTime();
    engine::Transform& t = transform();
    if (!world().isTouch()) {
        // With the defaults, a mouse step of 3 at 0.02 s gives -3 * 0.02 * 2 = -0.12, clamped to
        // -0.05.
        factorX = std::clamp(-kx_GameInput::MouseX() * deltaTime * Amount, -maxAmount, maxAmount);
        factorY = std::clamp(-kx_GameInput::MouseY() * deltaTime * Amount, -maxAmount, maxAmount);
    } else {
        factorX = factorY = 0.0f;
    }
    // Full forward input pulls the weapon back by 0.2, or by 0.02 while aiming.
    factorZ = -kx_GameInput::Vertical() * pushAmplutide * (isAiming ? 0.1f : 1.0f);
    targetVector = {defaultPosition.x + factorX, defaultPosition.y + factorY, factorZ};
    // Covers a fraction of the remaining distance each frame: 0.02 s * 3 is 6%, so it slows as it
    // arrives.
    t.setLocalPosition(Vector3::Lerp(t.localPosition(), targetVector, deltaTime * Smoothness));

    const Quaternion roll = Quaternion::Euler(defaultEuler.x, defaultEuler.y,
                                              -kx_GameInput::Horizontal() * sideAngleAmplitude);
    // Starts from the strafe roll and turns slightly toward identity, so at 0.02 s a 4 degree roll
    // becomes about 3.76. The result replaces the rotation stored in Awake.
    defaultRotation = Quaternion::Slerp(roll, Quaternion::identity(), deltaTime * Smoothness);
    t.setLocalRotation(
        Quaternion::Slerp(t.localRotation(), defaultRotation, deltaTime * m_ReturnSpeed));
}

void kx_WeaponSway::onLand() {
    if (isActiveAndEnabled()) StartCoroutine(landKick());
}

engine::Routine kx_WeaponSway::landKick() {
    engine::Transform& t = transform();
    const Quaternion from = t.localRotation();
    // Multiplying on the right applies the kick in the weapon's own axes, with a random sideways
    // turn.
    const Quaternion to =
        from * Quaternion::Euler(DownAmount, engine::Random::Range(-SliderAmount, SliderAmount), 0);
    // An m_time of 0 skips the loop, and with it the division.
    for (float elapsed = 0.0f; elapsed < m_time; elapsed += engine::Time::deltaTime()) {
        t.setLocalRotation(Quaternion::Slerp(from, to, elapsed / m_time));
        co_await engine::NextFrame{};
    }
    // The loop ends before the fraction reaches 1, so the full kick is set here; OnUpdate then
    // eases it away.
    t.setLocalRotation(to);
}
