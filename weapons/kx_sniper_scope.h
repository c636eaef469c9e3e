// The sniper scope: while its gun aims (and does not reload) the scope overlay fades in,
// the weapon model hides and the distance to the aimed point shows; otherwise it fades out
// and, once nearly gone, the model comes back with the weapon snapped to its place.
#pragma once

#include <vector>

#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"

namespace engine {
class GameObject;
}
class kx_Gun;

class kx_SniperScope : public kx_Behaviour {
  public:
    engine::Handle<kx_Gun> Gun;
    std::vector<engine::Handle<engine::GameObject>> OnScopeDisable;
    float FadeSpeed = 12.0f;
    bool ShowDistance = true;
    float alpha = 0.0f;

    void Awake() override;
    void OnDisable() override;
    void OnUpdate() override;

  private:
    bool hidden_ = false;
};
