// The weapon's swing with the player's steps: the weapon root bobs and rolls with a sine
// wave whose speed follows the controller's speed, the camera root rolls a little with it,
// and the controller plays a footstep at the top and at the bottom of each swing. A weapon
// with walk and run animations takes the movement state instead (AnimatedThis).
#pragma once

#include <functional>

#include "core/asset_reader.h"
#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

class IWeaponOwner;

// Authored as the asset "WeaponBobSettings".
struct kx_WeaponBobSettings {
    float WalkSpeedMultiplier = 1.0f;
    float RunSpeedMultiplier = 1.0f;
    float EulerZAmount = 2.0f;
    float RunEulerZAmount = 4.0f;
    float EulerXAmount = 1.0f;
    float RunEulerXAmount = 2.0f;
    float idleBobbingSpeed = 0.02f;
    float WalkOscillationAmount = 0.02f;
    float RunOscillationAmount = 0.05f;
    float WalkLerpSpeed = 4.0f;
    float RunLerpSpeed = 6.0f;

    // The world's settings from the asset, the defaults above when there is none.
    static const kx_WeaponBobSettings& Instance();
    void readFrom(const AssetReader& r);
};

class kx_WeaponBob : public kx_Behaviour {
  public:
    kx_WeaponBobSettings settings;
    engine::Vector3 midpoint;       // rest local position
    engine::Vector3 localRotation;  // rest local Euler angles
    float timer = 0.0f;             // phase, radians
    float lerp = 2.0f;
    float bobbingSpeed = 0.0f;
    float BobbingAmount = 0.0f;
    float tempWalkSpeed = 0.0f;
    float tempRunSpeed = 0.0f;
    float tempIdleSpeed = 0.0f;
    float waveslice = 0.0f;
    float waveslice2 = 0.0f;
    bool isAim = false;
    float eulerZ = 0.0f;
    float eulerX = 0.0f;
    bool rightFoot = false;
    float Intensitity = 1.0f;
    bool useAnimation = false;
    std::function<void(PlayerState)> AnimateCallback;

    void AnimatedThis(std::function<void(PlayerState)> callback, bool useAnim);
    // Standing values, the weapon back at rest.
    void Stop();

    void Awake() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;

  private:
    void standing();
    IWeaponOwner* motor_ = nullptr;
};
