// A small fake of the local player's network sync and controller, as far as weapons see
// them: it records what the weapons tell it and answers what the test sets. Shared by the
// weapon tests and benchmarks.
#pragma once

#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/camera.h"
#include "platform/engine/handle.h"
#include "weapons/i_weapon_owner.h"

namespace weapons_test {

// The player's sync and controller as far as weapons see them.
class FakeOwner : public engine::Behaviour, public IWeaponOwner {
  public:
    // One entry per IsFire call, kept in call order, so a test can check how many shots were
    // reported as well as the type and hit point of a given one.
    struct Shot {
        GunType type;
        engine::Vector3 hit;
    };
    std::vector<Shot> shots;
    // Thrown grenades are counted here and never enter shots, since IsFireGrenade drops its
    // arguments and only raises this number.
    int grenades = 0;
    std::vector<net::NetTable> customs;
    PlayerFPState fpState = PlayerFPState::Idle;
    // Keeps the whole history and not just the last value, so a test can require exactly one block
    // followed by one release: {true, false}.
    std::vector<bool> blocked;
    int renderEffects = 0;
    PlayerState state = PlayerState::Idle;
    bool crouching = false;
    bool grounded = true;
    float speed = 0.0f;
    float runFov = 0.0f;
    int footsteps = 0;
    float verticalOffset = 0.0f;
    int combined = 0;
    // Nothing in this class assigns camera or cameraRoot, so whoever builds the owner has to set
    // them before a weapon needs a view.
    engine::Handle<engine::Camera> camera;
    engine::Handle<engine::Transform> cameraRoot;
    std::vector<physics::Collider*> colliders;
    bool touchFire = false, touchAim = false;

    void IsFire(GunType type, engine::Vector3 hit) override { shots.push_back({type, hit}); }
    void IsFireGrenade(float, engine::Vector3, engine::Quaternion, engine::Vector3) override {
        ++grenades;
    }
    void SyncCustomProjectile(const net::NetTable& data) override { customs.push_back(data); }
    // Only the latest state survives, unlike blocked; a test that needs the sequence has to check
    // between frames.
    void SetFPState(PlayerFPState s) override { fpState = s; }
    void SetWeaponBlocked(bool b) override { blocked.push_back(b); }
    void DoSpawnWeaponRenderEffect(const std::vector<engine::Renderer*>&) override {
        ++renderEffects;
    }
    PlayerState ControllerState() const override { return state; }
    bool IsCrouching() const override { return crouching; }
    bool IsGrounded() const override { return grounded; }
    float VelocityMagnitude() const override { return speed; }
    float RunFov() const override { return runFov; }
    float HeadBobMagnitude() const override { return 0.9f; }
    engine::Transform* CameraRoot() const override { return cameraRoot.get(); }
    void PlayFootStepAudio(bool) override { ++footsteps; }
    void SetVerticalOffset(float d) override { verticalOffset = d; }
    // Counts the calls and leaves verticalOffset alone, so the last offset set can still be read
    // afterwards.
    void CombineVerticalOffset() override { ++combined; }
    engine::Camera* PlayerCamera() const override { return camera.get(); }
    // Always null, so weapon code run against this owner has to work without a separate weapon
    // camera.
    engine::Camera* WeaponCamera() const override { return nullptr; }
    float DefaultCameraFOV() const override { return 60.0f; }
    float CameraRayExtraDistance() const override { return 0.0f; }
    // Hands out the member itself, so colliders added by a test show up in the next call, and the
    // reference is valid only as long as the owner lives.
    const std::vector<physics::Collider*>& OwnColliders() const override { return colliders; }
    bool TouchFireHeld() const override { return touchFire; }
    bool TouchAiming() const override { return touchAim; }
};

}  // namespace weapons_test
