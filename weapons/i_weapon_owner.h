// What the first-person weapons need of the local player who carries them: the player's
// network sync (shots, throws, upper-body state, weapon blocking), the first-person
// controller (movement state, run field of view, footsteps, look offset) and the cameras.
// The player's parts implement it on the player root; tests use small fakes.
#pragma once

#include <vector>

#include "core/enums.h"
#include "platform/engine/math.h"
#include "platform/net/net_value.h"

namespace engine {
class Camera;
class Renderer;
class Transform;
}  // namespace engine
namespace physics {
class Collider;
}

class IWeaponOwner {
  public:
    virtual ~IWeaponOwner() = default;

    // [SECTION] network sync: tells the other clients what this player's weapon does
    virtual void IsFire(GunType type, engine::Vector3 hitPosition) = 0;
    virtual void IsFireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                               engine::Vector3 angularVelocity) = 0;
    virtual void SyncCustomProjectile(const net::NetTable& data) = 0;
    virtual void SetFPState(PlayerFPState state) = 0;
    virtual void SetWeaponBlocked(bool blocked) = 0;
    // A weapon became visible in the hand: the spawn colour effect takes its renderers.
    virtual void DoSpawnWeaponRenderEffect(const std::vector<engine::Renderer*>& renderers) = 0;

    // [SECTION] first-person controller
    virtual PlayerState ControllerState() const = 0;
    virtual bool IsCrouching() const = 0;
    virtual bool IsGrounded() const = 0;
    virtual float VelocityMagnitude() const = 0;
    virtual float RunFov() const = 0;
    virtual float HeadBobMagnitude() const = 0;
    virtual engine::Transform* CameraRoot() const = 0;
    virtual void PlayFootStepAudio(bool right) = 0;
    // The look's extra pitch (recoil that does not come back by itself) and its absorption.
    virtual void SetVerticalOffset(float degrees) = 0;
    virtual void CombineVerticalOffset() = 0;

    // [SECTION] cameras and body
    virtual engine::Camera* PlayerCamera() const = 0;
    virtual engine::Camera* WeaponCamera() const = 0;
    virtual float DefaultCameraFOV() const = 0;
    // The camera ray's reach beyond a melee weapon's range; 0 without a camera ray.
    virtual float CameraRayExtraDistance() const = 0;
    // Every collider of this player (movement capsule, hit boxes): the aim ray passes them.
    virtual const std::vector<physics::Collider*>& OwnColliders() const = 0;

    // [SECTION] touch controls (a desktop player answers false)
    virtual bool TouchFireHeld() const = 0;
    virtual bool TouchAiming() const = 0;
};
