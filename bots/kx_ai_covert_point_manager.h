// kx_AICovertPointManager: the cover registry of a map. Every cover point registers in
// AllCovers (one list per world); the selections pick the nearest cover, one at random
// around a point, or the nearest at any distance, and hand out a neighbour instead when the
// chosen one was taken moments ago.
#pragma once

#include <vector>

#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

class kx_AICoverPoint;

class kx_AICovertPointManager : public engine::Behaviour,
                                public kx_SceneInstance<kx_AICovertPointManager> {
  public:
    float MaxDistance = 50.0f;
    float UsageTime = 10.0f;  // seconds a cover counts as just taken
    bool ShowGizmos = false;

    // The world's registered covers (a destroyed one reads as none).
    static std::vector<engine::Handle<kx_AICoverPoint>>& AllCovers();

    // The nearest cover within MaxDistance of `reference`, skipping `exclude`.
    kx_AICoverPoint* GetCloseCover(engine::Vector3 reference,
                                   const kx_AICoverPoint* exclude = nullptr);
    // The nearest cover at any distance.
    kx_AICoverPoint* GetCloseCoverForced(engine::Vector3 reference);
    // A cover at random within `radius`; with none there, one at random of all.
    kx_AICoverPoint* GetCoverOnRadius(engine::Vector3 reference, float radius);

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    bool noCovers();
    kx_AICoverPoint* nearest(engine::Vector3 reference, float within,
                             const kx_AICoverPoint* exclude);
    kx_AICoverPoint* usageCheck(kx_AICoverPoint* chosen);
    std::vector<kx_AICoverPoint*> scratch_;
};
