// The rectangle of a UI element, laid out inside its parent's rectangle by anchors, pivot,
// position and size, with the origin at the bottom left. Positions and sizes are canvas
// units; a canvas scaler on the root of the tree turns them into screen pixels (one unit is
// one pixel without a scaler).
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine::ui {

struct Rect {
    Vector2 position;  // the bottom-left corner
    Vector2 size;
    Vector2 min() const { return position; }
    Vector2 max() const { return position + size; }
    Vector2 center() const { return position + size * 0.5f; }
    bool Contains(Vector2 p) const {
        return p.x >= position.x && p.y >= position.y && p.x <= position.x + size.x &&
               p.y <= position.y + size.y;
    }
    bool operator==(const Rect&) const = default;
};

// The screen the UI is laid out on, one per world.
struct Screen {
    float width = 1920.0f;
    float height = 1080.0f;
    static Screen& of(World& world);
    Rect rect() const { return {{0, 0}, {width, height}}; }
};

class RectTransform final : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    // Stretch over the whole parent rectangle.
    void stretch() {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        sizeDelta = {0, 0};
        anchoredPosition = {0, 0};
    }
    // Fixed size at a position from the parent's centre.
    void place(Vector2 position, Vector2 size) {
        anchorMin = anchorMax = {0.5f, 0.5f};
        anchoredPosition = position;
        sizeDelta = size;
    }

    // The rectangle in local space (canvas units, relative to the pivot), as layout code
    // reads it.
    Rect rect() const;
    // The rectangle in the canvas's own units, origin at the canvas's bottom left.
    Rect canvasRect() const;
    // The rectangle on the screen, in pixels.
    Rect screenRect() const;
    // Screen pixels per canvas unit for this element.
    float canvasScale() const;
    // The nearest RectTransform above this one, or none (then the screen is the parent).
    RectTransform* parentRect() const;
    void setSizeWithCurrentAnchors(Vector2 size);
    bool containsScreenPoint(Vector2 screenPoint) const {
        return screenRect().Contains(screenPoint);
    }
};

// A screen point in the local space of rect (canvas units relative to its pivot); false when
// rect is none.
bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                        Vector2& localPoint);

}  // namespace engine::ui
