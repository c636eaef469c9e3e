// A platform layer that takes part in a world's frame: physics steps after each fixed
// step, network and HTTP clients deliver what arrived before Update.
#pragma once

namespace engine {

class System {
  public:
    virtual ~System() = default;
    // Called at the start of each frame, before the clock advances: a layer whose answers
    // the next frame must see (replayable HTTP) waits for them here, in real time.
    virtual void beforeFrame() {}
    virtual void beforeFixedStep(float /*dt*/) {}
    virtual void afterFixedStep(float /*dt*/) {}
    virtual void beforeUpdate() {}
    virtual void afterLateUpdate() {}
    // Called once per frame after deferred destruction, before a pending scene load.
    virtual void endOfFrame() {}
};

}  // namespace engine
