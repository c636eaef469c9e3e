// kx_Joystick: the movement joystick of the touch HUD, on its back image. One finger at a
// time holds it; the stick value follows the finger inside the back image (length at most
// 1) and the knob follows within EdgeWidth of the back's size. The controller reads
// Horizontal and Vertical.
#pragma once

#include "input/touch_held_control.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/pointer_events.h"

namespace engine::ui {
class Image;
class RectTransform;
}  // namespace engine::ui

class kx_Joystick : public engine::Behaviour,
                    public engine::ui::IPointerDownHandler,
                    public engine::ui::IDragHandler,
                    public engine::ui::IPointerUpHandler,
                    public ITouchHeldControl {
  public:
    static constexpr int kFree = -2;

    // [SECTION] authored fields (class defaults)
    bool SmoothReturn = true;
    float EdgeWidth = 0.5f;
    engine::Color NormalColor = engine::Color::white();
    engine::Color PressColor = engine::Color::white();
    float Duration = 1.0f;  // seconds of a colour fade
    engine::Handle<engine::ui::RectTransform> StickRect;

    // [SECTION] state
    int lastId = kFree;  // the pointer holding the stick
    engine::Handle<engine::ui::Image> stickImage;
    engine::Handle<engine::ui::Image> backImage;

    float Horizontal() const { return _inputVector.x; }
    float Vertical() const { return _inputVector.z; }
    engine::Vector3 InputVector() const { return _inputVector; }

    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnDrag(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;
    void ReleaseHeld() override;

    void Start() override;
    void OnDisable() override;

  private:
    void drag(engine::Vector2 screenPoint);
    void release();
    void fadeTo(engine::Color color, float seconds);
    engine::Vector3 _inputVector;
};
