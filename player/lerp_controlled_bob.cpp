// The landing bob's cycle: up, then down.
#include "player/lerp_controlled_bob.h"

#include <algorithm>

namespace Korvo::PlayerController {

// DoBobCycle arms phase 1, and FixedStep carries it through the rise and the fall back to idle.
void LerpControlledBob::DoBobCycle() {
    phase_ = 1;
    t_ = 0.0f;
    m_Offset = 0.0f;
}

void LerpControlledBob::FixedStep(float stepSeconds) {
    if (phase_ == 0) return;
    t_ += stepSeconds;
    // A duration of zero or less finishes the phase in one step; otherwise 0.05 of 0.2 seconds
    // gives 0.25, a rising offset of 0.025.
    const float f = BobDuration > 0.0f ? std::min(t_ / BobDuration, 1.0f) : 1.0f;
    m_Offset = phase_ == 1 ? BobAmount * f : BobAmount * (1.0f - f);
    if (f < 1.0f) return;
    if (phase_ == 1) {
        phase_ = 2;
        t_ = 0.0f;
    } else {
        phase_ = 0;
        m_Offset = 0.0f;
    }
}

}  // namespace Korvo::PlayerController
