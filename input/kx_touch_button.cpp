// A touch button's finger: press, release, click, and letting go when hidden.
#include "input/kx_touch_button.h"

// Follows one finger through a press, its release and the click after it. The id moves from
// pointerId_ to clickable_ on release, so a click counts once and only after its own release;
// ReleaseHeld clears both.
void kx_TouchButton::OnPointerDown(engine::ui::PointerEventData& e) {
    if (pointerId_ != kFree) return;
    pointerId_ = e.pointerId;
    clickable_ = kFree;
    onPress.Invoke();
}

void kx_TouchButton::OnPointerUp(engine::ui::PointerEventData& e) {
    if (pointerId_ == kFree || e.pointerId != pointerId_) return;
    pointerId_ = kFree;
    clickable_ = e.pointerId;
    onRelease.Invoke();
}

void kx_TouchButton::OnPointerClick(engine::ui::PointerEventData& e) {
    if (clickable_ == kFree || e.pointerId != clickable_) return;
    clickable_ = kFree;
    onClick.Invoke();
}

void kx_TouchButton::ReleaseHeld() {
    clickable_ = kFree;
    if (pointerId_ == kFree) return;
    // Freed before the listeners run, so isHeld() is already false for them.
    pointerId_ = kFree;
    onRelease.Invoke();
}

void kx_TouchButton::OnDisable() { ReleaseHeld(); }
