// The spring head bob of the local player: the head sways with the stride, dips and tilts
// on landing, and the jump and landing sounds play from it.
#pragma once

#include "core/kx_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

class kx_FirstPersonController;

class kx_HeadBob : public kx_Behaviour {
  public:
    engine::Handle<engine::Transform> head;
    float headBobFrequency = 1.5f;
    float headBobFrequencyRunning = 1.5f;
    float headBobHeight = 0.3f;
    float headBobSwayAngle = 0.5f;
    float headBobSideMovement = 0.05f;
    float bobHeightSpeedMultiplier = 0.3f;
    float bobStrideSpeedLengthen = 0.3f;
    float jumpLandMove = 3.0f;
    float jumpLandTilt = 60.0f;
    engine::AudioClipRef jumpSound, landSound;
    engine::Handle<kx_FirstPersonController> character;
    engine::Vector3 originalLocalPos{};
    float headBobCycle = 0.0f;
    float headBobFade = 0.0f;
    float springPos = 0.0f;
    float springVelocity = 0.0f;
    float springElastic = 1.1f;
    float springDampen = 0.8f;
    float springVelocityThreshold = 0.05f;
    float springPositionThreshold = 0.05f;
    engine::Vector3 prevPosition{};
    engine::Vector3 prevVelocity{};
    bool prevGrounded = true;
    float DefaultFrequemcy = 1.5f;

    void OnFixedUpdate() override;

  protected:
    void Start() override;

  private:
    engine::Handle<engine::AudioSource> source_;
};
