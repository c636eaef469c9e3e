// Scrolling a content rectangle inside its viewport, kept within its bounds.
#include "platform/engine/ui/scroll_rect.h"

#include <algorithm>

#include "platform/engine/game_object.h"

namespace engine::ui {

// Moves the content rectangle in answer to drags and to normalised positions set from code. Reads
// compare the content with the viewport as canvas rectangles, which gives the room to move and the
// current offset on each axis. A drag shifts the content first and pulls it back into its room
// afterwards, while a set position is clamped before the move. Both then raise onValueChanged only
// if the normalised position came out different.
RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject().GetComponent<RectTransform>();
}

// How far the content can move on each axis (0 when it fits) and where it is now.
namespace {
struct Span {
    Vector2 room;
    Vector2 offset;  // 0,0: left edge and top edge aligned
};
Span spanOf(const Rect& view, const Rect& c) {
    Span s;
    // Content smaller than the view would give negative room; zero keeps the later clamps valid
    // and leaves that axis nowhere to go.
    s.room = {std::max(0.0f, c.size.x - view.size.x), std::max(0.0f, c.size.y - view.size.y)};
    s.offset = {view.position.x - c.position.x,
                (c.position.y + c.size.y) - (view.position.y + view.size.y)};
    return s;
}
}  // namespace

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return {0, 1};
    const Span s = spanOf(v->canvasRect(), c->canvasRect());
    // Content 300 tall in a view of 100 has room 200, so an offset of 50 from the top reads as 1 -
    // 0.25 = 0.75. An axis without room reads as its left or top edge, which also avoids dividing
    // by zero.
    return {s.room.x > 0 ? std::clamp(s.offset.x / s.room.x, 0.0f, 1.0f) : 0.0f,
            s.room.y > 0 ? 1.0f - std::clamp(s.offset.y / s.room.y, 0.0f, 1.0f) : 1.0f};
}

void ScrollRect::setNormalizedPosition(Vector2 p) {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return;
    const Vector2 before = normalizedPosition();
    const Span s = spanOf(v->canvasRect(), c->canvasRect());
    const float wantX = std::clamp(p.x, 0.0f, 1.0f) * s.room.x;
    const float wantY = (1.0f - std::clamp(p.y, 0.0f, 1.0f)) * s.room.y;
    // Moving the content left raises the x offset and moving it up raises the y offset, hence the
    // opposite signs.
    if (horizontal) c->anchoredPosition.x -= wantX - s.offset.x;
    if (vertical) c->anchoredPosition.y += wantY - s.offset.y;
    const Vector2 after = normalizedPosition();
    if (!(after == before)) onValueChanged.Invoke(after);
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* c = content.get();
    if (!c) return;
    const Vector2 before = normalizedPosition();
    // The pointer moves in screen pixels, the content in canvas units.
    const Vector2 delta = e.delta * (1.0f / c->canvasScale());
    if (horizontal) c->anchoredPosition.x += delta.x;
    if (vertical) c->anchoredPosition.y += delta.y;
    // Clamping comes before the comparison, so a drag against the edge raises no event.
    clampContent();
    const Vector2 after = normalizedPosition();
    if (!(after == before)) onValueChanged.Invoke(after);
}

void ScrollRect::clampContent() {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return;
    const Span s = spanOf(v->canvasRect(), c->canvasRect());
    const float x = std::clamp(s.offset.x, 0.0f, s.room.x);
    const float y = std::clamp(s.offset.y, 0.0f, s.room.y);
    c->anchoredPosition.x -= x - s.offset.x;
    c->anchoredPosition.y += y - s.offset.y;
}

}  // namespace engine::ui
