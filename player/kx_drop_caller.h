// The thrown supply beacon: after its delay it calls the drop in where it lies and goes.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"

class kx_DropCaller : public engine::Behaviour {
  public:
    std::string DestroyEffect;  // template made where it vanishes; empty for none
    int KitID = 0;

    void SetUp(int kitToCall, float delay);
};
