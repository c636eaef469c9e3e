// The head's spring and stride bob.
#include "player/kx_head_bob.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "player/kx_first_person_controller.h"

// Each fixed step measures the root's velocity from its movement, drives a damped spring and a
// stride phase with it, and writes both as the head's local pose. Start must run first, since it
// captures the rest position, the first previous position and the walking frequency that the step
// falls back to. Position, velocity and the grounded flag are carried from one step to the next,
// so a skipped update shows up as a jolt.
void kx_HeadBob::Start() {
    if (!head) head = &transform();
    originalLocalPos = head->localPosition();
    character = transform().root().GetComponent<kx_FirstPersonController>();
    source_ = GetComponent<engine::AudioSource>();
    if (!source_) {
        engine::AudioSource& made = gameObject().AddComponent<engine::AudioSource>();
        made.playOnAwake = false;
        source_ = &made;
    }
    prevPosition = transform().root().position();
    DefaultFrequemcy = headBobFrequency;
}

void kx_HeadBob::OnFixedUpdate() {
    engine::Transform* h = head.get();
    if (!h) return;
    const float dt = engine::Time::fixedDeltaTime();
    const engine::Vector3 position = transform().root().position();
    const engine::Vector3 v = dt > 0.0f ? (position - prevPosition) / dt : engine::Vector3{};
    // This is the velocity change of one step, not divided by dt. Landing at -6 gives a = 6, so a
    // resting spring gets velocity -6 * 0.8 = -4.8 and, at dt 0.02, position -0.096: the head
    // drops 0.288 and the tilt is 5.76 degrees.
    const float a = (v - prevVelocity).y;
    prevPosition = position;
    prevVelocity = v;
    kx_FirstPersonController* c = character.get();
    headBobFrequency =
        c && c->State == PlayerState::Running ? headBobFrequencyRunning : DefaultFrequemcy;

    springVelocity = (springVelocity - a - springPos * springElastic) * springDampen;
    springPos = engine::Mathf::Clamp(springPos + springVelocity * dt, -0.3f, 0.3f);
    // Both values must be small, because a swinging spring passes through zero position at full
    // speed.
    if (std::fabs(springVelocity) < springVelocityThreshold &&
        std::fabs(springPos) < springPositionThreshold) {
        springVelocity = 0.0f;
        springPos = 0.0f;
    }
    const float f = engine::Vector2{v.x, v.z}.magnitude();
    // Stride rate flattens with speed: 5 units per second gives 5 / 2.5 = 2, and a larger
    // headBobFrequency slows the cycle.
    headBobCycle += f / (f * bobStrideSpeedLengthen + 1.0f) * (dt / headBobFrequency);
    const float twoPi = 2.0f * engine::Mathf::PI;
    const float b = std::sin(twoPi * headBobCycle);
    const float cos = std::sin(twoPi * headBobCycle + engine::Mathf::PI * 0.5f);
    // The squared sine peaks at 0.25 twice per cycle, so the head rises twice for each full
    // side-to-side sway.
    const float heightFactor = (-0.5f * b) * (-0.5f * b);
    headBobFade = engine::Mathf::Lerp(headBobFade, f < 0.1f ? 0.0f : 1.0f, dt);
    h->setLocalPosition(
        originalLocalPos +
        engine::Vector3{-cos * headBobSideMovement,
                        springPos * jumpLandMove + (f * bobHeightSpeedMultiplier + 1.0f) *
                                                       heightFactor * headBobHeight * headBobFade,
                        0.0f});
    h->setLocalRotation(engine::Quaternion::Euler(-springPos * jumpLandTilt, 0.0f,
                                                  headBobFade * cos * headBobSwayAngle));
    const bool grounded = c ? c->isGrounded() : true;
    if (engine::AudioSource* s = source_.get()) {
        if (grounded && !prevGrounded && landSound) s->PlayOneShot(landSound);
        if (!grounded && prevGrounded && jumpSound) s->PlayOneShot(jumpSound);
    }
    prevGrounded = grounded;
}
