// kx_AICoverPoint: a place in the map where a bot takes cover, whether it crouches there,
// when it was last taken, and the points to fall back on when it was taken just now. It
// joins the map's cover registry when created.
#pragma once

#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

class kx_AICovertPointManager;

class kx_AICoverPoint : public engine::Behaviour {
  public:
    bool Crouch = false;
    float lastUseTime = -1e9f;  // never used
    std::vector<engine::Handle<kx_AICoverPoint>> NeighbordPoints;
    engine::Handle<kx_AICovertPointManager> CoverManager;
    int TryTimes = 0;

  protected:
    void Awake() override;
    void OnDestroy() override;
};
