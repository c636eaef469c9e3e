// The dragged button: follows its finger within the clamp, back home on release.
#include "input/kx_persitent_button.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/rect_transform.h"

namespace Korvo::Mobile {

namespace ui = engine::ui;
using engine::Vector2;

// Lets a button follow the finger that pressed it and puts it back on release. Start() records
// home twice, as an anchored position to return to and as a screen point to measure the clamp
// from. OnPointerDown() stores the finger in touchID, which later drags and releases must match.
Vector2 kx_PersitentButton::ScreenPosition() const {
    const ui::RectTransform* rect = m_Transform.get();
    if (!rect) return {};
    const ui::Rect r = rect->screenRect();
    // The pivot's point on screen: a left edge at 100, width 80 and pivot 0.5 give 140.
    return {r.position.x + r.size.x * rect->pivot.x, r.position.y + r.size.y * rect->pivot.y};
}

void kx_PersitentButton::Start() {
    m_Transform = GetComponent<ui::RectTransform>();
    if (!m_Transform) return;
    defaultPosition = m_Transform->anchoredPosition;
    defaultRawPosition = ScreenPosition();
    init = true;
}

// The latest press takes over, and an earlier finger's drags and release no longer match.
void kx_PersitentButton::OnPointerDown(ui::PointerEventData& e) { touchID = e.pointerId; }

void kx_PersitentButton::OnDrag(ui::PointerEventData& e) {
    ui::RectTransform* rect = m_Transform.get();
    if (!init || !rect || e.pointerId != touchID) return;
    if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y)) return;
    // A point beyond ClampArea is ignored rather than pulled to the edge, so the button waits at
    // its last accepted place.
    if (Clamped && Vector2::Distance(e.position, defaultRawPosition) > ClampArea) return;
    const float scale = rect->canvasScale();
    if (!(scale > 0.0f)) return;
    // Screen distance becomes canvas units: 30 pixels at scale 2 move the button by 15.
    rect->anchoredPosition += (e.position - ScreenPosition()) * (1.0f / scale);
}

void kx_PersitentButton::OnPointerUp(ui::PointerEventData& e) {
    if (e.pointerId != touchID) return;
    backToDefault();
}

void kx_PersitentButton::ReleaseHeld() {
    if (touchID != kNone) backToDefault();
}

void kx_PersitentButton::OnDisable() { ReleaseHeld(); }

void kx_PersitentButton::backToDefault() {
    touchID = kNone;
    if (ui::RectTransform* rect = m_Transform.get(); rect && init)
        rect->anchoredPosition = defaultPosition;
}

}  // namespace Korvo::Mobile
