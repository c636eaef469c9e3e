// The third-person body's animation: movement blend values from its velocity, turning,
// the body and upper-body states, the weapon family, fire, reload, hit and equip clips,
// the forward tilt while dropping, and footsteps heard by others.
#pragma once

#include <string>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/animator.h"
#include "platform/engine/curve.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

class kx_PlayerReferences;
class kx_NetworkGun;
class kx_Footstep;

class kx_PlayerAnimations : public kx_Behaviour {
  public:
    static constexpr int kUpperLayer = 1;
    static constexpr int kHitLayer = 2;
    static constexpr float kMaxDropTilt = 70.0f;  // degrees

    bool m_Update = true;
    engine::Handle<engine::Animator> m_animator;
    engine::AnimationCurve dropTiltAngleCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    // Fed every frame by the network sync.
    bool grounded = true;
    engine::Vector3 velocity{};
    engine::Vector3 localVelocity{};
    float movementSpeed = 0.0f;
    float lastYRotation = 0.0f;
    PlayerFPState FPState = PlayerFPState::Idle;
    PlayerState BodyState = PlayerState::Idle;
    bool HitType = false;
    GunType cacheWeaponType = GunType::Shotgun;
    float vertical = 0.0f, horizontal = 0.0f;
    engine::Handle<engine::Transform> PlayerRoot;
    float turnSpeed = 0.0f;
    bool parent = false;
    float TurnLerp = 0.0f;
    bool useFootSteps = false;
    bool isWeaponsBlocked = false;
    bool stopHandsIK = false;
    float VelocityMagnitude = 0.0f;
    float lerpValueSpeed = 12.0f;
    float reloadSpeed = 1.0f;
    engine::Handle<kx_NetworkGun> CurrentNetworkGun;
    PlayerState lastBodyState = PlayerState::Idle;
    engine::Handle<kx_Footstep> footstep;
    float deltaTime = 0.02f;
    engine::Handle<engine::Transform> m_Transform;
    engine::Handle<kx_PlayerReferences> playerReferences;
    int bodyStateHash = 0;

    void OnUpdate() override;
    // One immediate update of the blend values, the body parameters and the upper state.
    void UpdateStates();
    void PlayFireAnimation(GunType type);
    void SetNetworkWeapon(GunType type, kx_NetworkGun* gun);
    void OnWeaponBlock(int blockState);
    void OnGetHit();
    void HitPlayer();
    GunType GetCurretWeaponType() const { return cacheWeaponType; }
    void ResetHandsIK() { stopHandsIK = false; }
    void OnTPReload(bool entering, engine::Animator* animator,
                    const engine::AnimatorStateInfo& state);

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void ControllerInfo();
    void Animate();
    void CheckStateChange();
    void UpperControll();
    void UpdateFootstep();
    void DropTilt();
    float walkSpeed() const;
    float dropTiltTopSpeed() const;
};
