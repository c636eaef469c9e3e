// The landing bob: an offset that rises to BobAmount over BobDuration and falls back over
// BobDuration, advanced by its owner once per physics step.
#pragma once

namespace Korvo::PlayerController {

class LerpControlledBob {
  public:
    float BobDuration = 0.2f;
    float BobAmount = 0.1f;

    float Offset() const { return m_Offset; }
    bool isRunning() const { return phase_ != 0; }
    // Starts a cycle from 0 (a running one starts over).
    void DoBobCycle();
    // One physics step of the running cycle.
    void FixedStep(float stepSeconds);

  private:
    float m_Offset = 0.0f;
    float t_ = 0.0f;
    int phase_ = 0;  // 0 idle, 1 rising, 2 falling
};

}  // namespace Korvo::PlayerController
