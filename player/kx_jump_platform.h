// A jump pad of the level: the local player who steps on it is thrown up on its next
// grounded physics step, and its next landing deals no fall damage.
#pragma once

#include "platform/engine/audio.h"
#include "platform/engine/behaviour.h"

namespace Korvo::Runtime::Level {

class kx_JumpPlatform : public engine::Behaviour {
  public:
    float JumpForce = 15.0f;
    engine::AudioClipRef JumpSound;

    void OnTriggerEnter(physics::Collider& other) override;
};

}  // namespace Korvo::Runtime::Level
