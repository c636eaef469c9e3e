// The local player's side of its weapons: on the player root, it answers the weapons from
// the player's references (network sync, controller and its look, cameras, colliders) and
// from the scene's touch controls.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "player/interface_ref.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/i_weapon_touch_input.h"

// Declares the component that stands between a weapon and its player: the weapon sees an
// IWeaponOwner, and the player's own classes stay behind the references. The questions are const,
// so what they cache between calls is mutable.
class kx_PlayerReferences;

class kx_PlayerWeaponOwner : public engine::Behaviour, public IWeaponOwner {
  public:
    // May be set beforehand; Awake looks on its own object just when this is empty.
    engine::Handle<kx_PlayerReferences> references;

    void IsFire(GunType type, engine::Vector3 hitPosition) override;
    void IsFireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                       engine::Vector3 angularVelocity) override;
    void SyncCustomProjectile(const net::NetTable& data) override;
    void SetFPState(PlayerFPState state) override;
    void SetWeaponBlocked(bool blocked) override;
    void DoSpawnWeaponRenderEffect(const std::vector<engine::Renderer*>& renderers) override;
    PlayerState ControllerState() const override;
    bool IsCrouching() const override;
    bool IsGrounded() const override;
    float VelocityMagnitude() const override;
    float RunFov() const override;
    float HeadBobMagnitude() const override;
    engine::Transform* CameraRoot() const override;
    void PlayFootStepAudio(bool right) override;
    void SetVerticalOffset(float degrees) override;
    void CombineVerticalOffset() override;
    engine::Camera* PlayerCamera() const override;
    engine::Camera* WeaponCamera() const override;
    float DefaultCameraFOV() const override;
    float CameraRayExtraDistance() const override;
    const std::vector<physics::Collider*>& OwnColliders() const override;
    bool TouchFireHeld() const override;
    bool TouchAiming() const override;

    void Awake() override;

  private:
    kx_PlayerReferences* refs() const;
    const IWeaponTouchInput* touch() const;
    // Filled by OwnColliders from the references' handles; these are plain pointers and keep no
    // collider alive.
    mutable std::vector<physics::Collider*> colliders_;
    mutable InterfaceRef<IWeaponTouchInput> touch_;
    // Frame of the last search that found nothing. The start value of -2 matches no frame counted
    // upwards from zero, so the first question does search.
    mutable std::int64_t touchMissedFrame_ = -2;
};
