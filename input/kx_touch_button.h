// kx_TouchButton: a button of the touch HUD as a finger works it: press, release and click,
// one finger at a time (a second finger on a held button is ignored, and so is its
// release). The scene binds the touch helper's operations to its events: fire holds on
// press and lets go on release, push-to-talk transmits while pressed, the rest act on click.
// Hidden controls let go: the release runs and the pending click is dropped.
#pragma once

#include "input/touch_held_control.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/ui/pointer_events.h"
#include "platform/engine/ui/ui_event.h"

class kx_TouchButton : public engine::Behaviour,
                       public engine::ui::IPointerDownHandler,
                       public engine::ui::IPointerUpHandler,
                       public engine::ui::IPointerClickHandler,
                       public ITouchHeldControl {
  public:
    static constexpr int kFree = -2;

    engine::ui::UiEvent<> onPress;
    engine::ui::UiEvent<> onRelease;
    engine::ui::UiEvent<> onClick;

    int pointerId() const { return pointerId_; }
    bool isHeld() const { return pointerId_ != kFree; }

    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;
    void OnPointerClick(engine::ui::PointerEventData& e) override;
    void ReleaseHeld() override;
    void OnDisable() override;

  private:
    int pointerId_ = kFree;
    int clickable_ = kFree;  // the finger whose click may follow its release
};
