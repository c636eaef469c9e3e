// The joystick's press, drag and release, and its colour fades on unscaled time.
#include "input/kx_joystick.h"

#include <cmath>

#include "input/kx_touch_helper.h"
#include "platform/engine/fade.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"

namespace ui = engine::ui;
using engine::Vector2;
using engine::Vector3;

// Turns one finger's place on the back image into a stick value of length at most 1 and moves the
// knob to match. OnPointerDown() claims the stick by storing the pointer in lastId, drag()
// recomputes the value for that pointer alone, and release() frees the stick and centres it.
// Start() looks up the two images that the colour fades work on.
void kx_Joystick::Start() {
    if (!StickRect) {
        engine::Log::Error("Please add the stick for joystick work!.");
        setEnabled(false);
        return;
    }
    backImage = GetComponent<ui::Image>();
    stickImage = StickRect->gameObject().GetComponent<ui::Image>();
    fadeTo(NormalColor, 0.1f);
}

void kx_Joystick::fadeTo(engine::Color color, float seconds) {
    engine::Fades& fades = engine::Fades::of(world());
    for (ui::Image* image : {backImage.get(), stickImage.get()}) {
        if (!image) continue;
        // The fade holds a handle and asks it at each step, so a step that finds the image gone
        // writes nothing.
        engine::Handle<ui::Image> target(image);
        fades.color(image, "color", image->color, color, seconds, true, [target](engine::Color c) {
            if (ui::Image* i = target.get()) i->color = c;
        });
    }
}

void kx_Joystick::OnPointerDown(ui::PointerEventData& e) {
    if (!isActiveAndEnabled() || lastId != kFree) return;  // a second finger changes nothing
    lastId = e.pointerId;
    drag(e.position);
    fadeTo(PressColor, Duration);
    kx_TouchHelper::onMobileButton.Invoke(Korvo::Mobile::FPSMobileButton::MovementJoystick);
}

void kx_Joystick::OnDrag(ui::PointerEventData& e) {
    // The second test keeps a pointer whose ID happens to equal kFree from moving a stick nobody
    // holds.
    if (e.pointerId != lastId || lastId == kFree) return;
    drag(e.position);
}

void kx_Joystick::OnPointerUp(ui::PointerEventData& e) {
    if (e.pointerId != lastId || lastId == kFree) return;
    release();
}

void kx_Joystick::ReleaseHeld() {
    if (lastId != kFree) release();
}

// Without this a stick disabled under a finger would keep its last value and stay claimed.
void kx_Joystick::OnDisable() { ReleaseHeld(); }

void kx_Joystick::drag(Vector2 screenPoint) {
    const ui::RectTransform* back = GetComponent<ui::RectTransform>();
    if (!back || !std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) return;
    const Vector2 size = back->rect().size;
    // A back image without an area maps no point.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return;
    Vector2 local;
    if (!ui::ScreenPointToLocalPointInRectangle(back, screenPoint, local)) return;
    // Maps 0..size to -1..1: on a back 200 wide, a local x of 150 gives 0.5, and with EdgeWidth
    // 0.5 the knob sits 50 from its centre.
    const float x = local.x / size.x * 2.0f - 1.0f;
    const float y = local.y / size.y * 2.0f - 1.0f;
    _inputVector = {x, 0.0f, y};
    // Only longer vectors are shortened, so small deflections keep their strength; the corner (1,
    // 1) becomes about (0.71, 0.71).
    if (_inputVector.magnitude() > 1.0f) _inputVector = _inputVector.normalized();
    if (ui::RectTransform* knob = StickRect.get())
        knob->anchoredPosition = {_inputVector.x * size.x * EdgeWidth,
                                  _inputVector.z * size.y * EdgeWidth};
}

void kx_Joystick::release() {
    lastId = kFree;
    if (ui::RectTransform* knob = StickRect.get()) knob->anchoredPosition = {0.0f, 0.0f};
    _inputVector = {};
    fadeTo(NormalColor, Duration);
}
