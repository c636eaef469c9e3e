// The class manager as the supply drop sees it: which support kit the local player's class
// calls in. progression/ implements it on its class manager; without one, kit 0.
#pragma once

class IPlayerClassKit {
  public:
    virtual ~IPlayerClassKit() = default;
    virtual int ClassKit() const = 0;
};
