// A ladder of the level: its bottom, middle and top points, the two triggers a player
// enters it by, and the point a climber is moved to next.
#pragma once

#include <array>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"

namespace Korvo::Runtime::Level {

class kx_Ladder : public engine::Behaviour {
  public:
    static constexpr const char* TopColName = "TopTrigger";
    static constexpr const char* BottomColName = "BottomTrigger";
    // Seconds after a jump off or an exit at the top before the ladder takes a player again.
    static constexpr float kReuseDelay = 1.5f;

    std::array<engine::Handle<engine::Transform>, 3> Points;  // bottom, middle, top
    engine::Handle<physics::Collider> TopCollider, BottomCollider;
    bool HasPending = false;
    int CurrentPoint = 0;
    engine::Handle<engine::Transform> InsertionPoint;
    float LastTime = -100.0f;

    void SetToTop();
    void ToBottom();
    void ToMiddle();
    void JumpOut();
    engine::Vector3 GetCurrent() const;
    bool CanUse() const;

  protected:
    void Awake() override;
};

}  // namespace Korvo::Runtime::Level
