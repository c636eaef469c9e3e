// Layout of UI rectangles through the chain of parents.
#include "platform/engine/ui/rect_transform.h"

#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas_scaler.h"
#include "platform/engine/world.h"

namespace engine::ui {

Screen& Screen::of(World& world) { return world.service<Screen>(); }

// Parents without a RectTransform are skipped, so plain grouping objects do not affect layout.
RectTransform* RectTransform::parentRect() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (auto* r = t->gameObject().GetComponent<RectTransform>()) return r;
    return nullptr;
}

float RectTransform::canvasScale() const { return CanvasScaleOf(gameObject()); }

Rect RectTransform::screenRect() const {
    const float scale = canvasScale();
    const Rect r = canvasRect();
    return {r.position * scale, r.size * scale};
}

// Recomputed up the chain of parents on each call; nothing is cached, so changed fields take
// effect at once.
Rect RectTransform::canvasRect() const {
    const RectTransform* parent = parentRect();
    Rect outer;
    if (parent) {
        outer = parent->canvasRect();
    } else {
        // The root covers the screen, measured in its own units.
        const Rect screen = Screen::of(world()).rect();
        // At scale 2 a 1920 x 1080 screen is 960 x 540 units. The scale must not be zero. The
        // screen's position is the origin, so only its size is divided.
        const float scale = canvasScale();
        outer = {screen.position, screen.size * (1.0f / scale)};
    }
    const Vector2 aMin{outer.position.x + outer.size.x * anchorMin.x,
                       outer.position.y + outer.size.y * anchorMin.y};
    const Vector2 aMax{outer.position.x + outer.size.x * anchorMax.x,
                       outer.position.y + outer.size.y * anchorMax.y};
    // sizeDelta is added to the span between the anchors: with both anchors at one point it is the
    // size itself; stretched over 1920, a delta of -20 gives 1900.
    const Vector2 size = (aMax - aMin) + sizeDelta;
    // The pivot sits at its own fraction between the anchors, then is offset. With the defaults in
    // a 1920 x 1080 parent it lands on (960, 540), and the 100 x 100 rectangle starts at (910,
    // 490).
    const Vector2 pivotAt{aMin.x + (aMax.x - aMin.x) * pivot.x + anchoredPosition.x,
                          aMin.y + (aMax.y - aMin.y) * pivot.y + anchoredPosition.y};
    return {{pivotAt.x - size.x * pivot.x, pivotAt.y - size.y * pivot.y}, size};
}

Rect RectTransform::rect() const {
    const Rect r = canvasRect();
    return {{-r.size.x * pivot.x, -r.size.y * pivot.y}, r.size};
}

void RectTransform::setSizeWithCurrentAnchors(Vector2 size) {
    const Rect now = canvasRect();
    // Only the difference goes into sizeDelta, since the anchors may supply part of the size:
    // stretched over 800, a width of 600 needs a delta of -200.
    sizeDelta = sizeDelta + (size - now.size);
}

bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                        Vector2& localPoint) {
    if (!rect) return false;
    const float scale = rect->canvasScale();
    const Rect r = rect->canvasRect();
    const Vector2 pivotAt{r.position.x + r.size.x * rect->pivot.x,
                          r.position.y + r.size.y * rect->pivot.y};
    // Pixels become canvas units before the pivot is subtracted. The point may lie outside the
    // rectangle; the result is still true.
    localPoint = screenPoint * (1.0f / scale) - pivotAt;
    return true;
}

}  // namespace engine::ui
