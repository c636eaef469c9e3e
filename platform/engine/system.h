// A platform layer that takes part in a world's frame: physics steps after each fixed
// step, network and HTTP clients deliver what arrived before Update.
#pragma once

namespace engine {

class System {
  public:
    virtual ~System() = default;
    virtual void beforeFixedStep(float /*dt*/) {}
    virtual void afterFixedStep(float /*dt*/) {}
    virtual void beforeUpdate() {}
    virtual void afterLateUpdate() {}
    // Called once per frame after deferred destruction, before a pending scene load.
    virtual void endOfFrame() {}
};

}  // namespace engine
