// DecalDestroyer: on every decal and blood object. Once shown it removes itself after its
// lifetime: a pooled one goes back under its pool, inactive; another one is destroyed.
#pragma once

#include "platform/engine/behaviour.h"

class DecalDestroyer : public engine::Behaviour {
  public:
    bool Pooled = true;
    float lifeTime = 5.0f;

    void OnEnable() override;

  private:
    void remove();
};
