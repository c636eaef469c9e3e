// A supply package on its way: a line and a circle mark the spot, the package descends
// with a countdown over it, and the kit appears where it lands.
#pragma once

#include <string>

#include "platform/engine/audio.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/curve.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/particles.h"
#include "platform/engine/routine.h"

namespace engine::ui {
class Text;
}

class kx_DropDelivery : public engine::Behaviour {
  public:
    static constexpr float kLineHeight = 500.0f;  // the package starts this far above

    engine::Handle<engine::Transform> PackageHolder, CircleTransform;
    std::string DeliveryEffect;
    engine::Handle<engine::ui::Text> TimeText;
    engine::AnimationCurve DropCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::AnimationCurve LineExpandCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::AudioClipRef DropSound;
    float DeliveryTime = 10.0f;
    std::string InstacePrefab;  // the kit made on arrival; empty when the kit id is unknown
    engine::Handle<engine::LineRenderer> lineRender;

    void Dispatch(engine::Vector3 position, float deliveryTime, std::string kit);

  private:
    engine::Routine Deliver();
};
