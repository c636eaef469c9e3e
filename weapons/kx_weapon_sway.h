// The weapon lagging behind the look and the movement: it drifts against the mouse, pushes
// back and forth with forward input, rolls with strafing, and kicks down on landing. Its
// pivot is expected to rest at local z 0 (the push alone sets z).
#pragma once

#include "core/kx_behaviour.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"

class kx_WeaponSway : public kx_Behaviour {
  public:
    float maxAmount = 0.05f;
    float delayAmplitude = 2.0f;
    float pushAmplutide = 0.2f;
    float sideAngleAmplitude = 4.0f;
    float Smoothness = 3.0f;
    float m_time = 0.2f;
    float m_ReturnSpeed = 5.0f;
    float SliderAmount = 12.0f;
    float DownAmount = 13.0f;
    float Amount = 2.0f;
    engine::Vector3 defaultPosition;
    engine::Quaternion defaultRotation;
    engine::Vector3 defaultEuler;
    engine::Vector3 targetVector;
    float factorX = 0.0f, factorY = 0.0f, factorZ = 0.0f, deltaTime = 0.0f;
    bool isAiming = false;

    void ResetSettings() { Amount = delayAmplitude; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

  private:
    void onLand();
    void onAimChanged(bool aiming) { isAiming = aiming; }
    void onChangeWeapon(int) { isAiming = false; }
    engine::Routine landKick();
};
