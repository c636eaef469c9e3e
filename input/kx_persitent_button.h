// kx_PersitentButton (spelled so): a HUD button a finger can drag while it holds it (the
// fire button that follows the thumb), kept within ClampArea of where it was authored when
// Clamped, and back at its place on release.
#pragma once

#include "input/touch_held_control.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/pointer_events.h"

namespace engine::ui {
class RectTransform;
}

namespace Korvo::Mobile {

class kx_PersitentButton : public engine::Behaviour,
                           public engine::ui::IPointerDownHandler,
                           public engine::ui::IDragHandler,
                           public engine::ui::IPointerUpHandler,
                           public ITouchHeldControl {
  public:
    static constexpr int kNone = -2;

    // [SECTION] authored fields (class defaults)
    bool Clamped = true;
    float ClampArea = 100.0f;  // screen pixels from the authored place

    // [SECTION] state
    engine::Vector2 defaultPosition;     // anchored position at start
    engine::Vector2 defaultRawPosition;  // screen position at start
    engine::Handle<engine::ui::RectTransform> m_Transform;
    int touchID = kNone;
    engine::Touch m_Touch;
    bool init = false;

    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnDrag(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;
    void ReleaseHeld() override;

    void Start() override;
    void OnDisable() override;

    // The screen point of the button's pivot.
    engine::Vector2 ScreenPosition() const;

  private:
    void backToDefault();
};

}  // namespace Korvo::Mobile
