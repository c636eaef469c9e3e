// kx_Missile: one missile of a strike, falling from its start point. At the first thing it
// touches it bursts into a blast credited to this client's player ("Missile Gust"); the
// missiles of another player's strike are mirrors: their blast hurts nobody here.
#pragma once

#include <string>

#include "core/kx_behaviour.h"

class kx_Missile : public kx_Behaviour {
  public:
    float speed = 60.0f;  // metres per second, straight down its forward axis
    float lifeTime = 10.0f;
    std::string explosionPrefab = "RocketExplosion";
    bool isNetwork = false;
    bool exploded() const { return exploded_; }

    void OnUpdate() override;

  private:
    void explode(engine::Vector3 point);
    bool exploded_ = false;
    float age_ = 0;
};
