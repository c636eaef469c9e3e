// Routes pointer input (mouse or fingers) to the UI element under the point: the topmost
// element that takes the pointer, then the first handler on it or its parents. One per
// world; the input layer or a test feeds it presses, moves and releases.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/pointer_events.h"

namespace engine {
class World;
class GameObject;
}  // namespace engine

namespace engine::ui {

class EventSystem {
public:
    explicit EventSystem(World& world) : world_(world) {}
    static EventSystem& of(World& world);
    static EventSystem* current();

    // Pixels a press must travel before it becomes a drag (and no longer a click).
    float dragThreshold = 10.0f;

    // The topmost element that takes the pointer at a screen point, or none.
    GameObject* Raycast(Vector2 screenPoint) const;
    bool IsPointerOverGameObject(Vector2 screenPoint) const { return Raycast(screenPoint) != nullptr; }

    void PointerDown(int pointerId, Vector2 position);
    void PointerMove(int pointerId, Vector2 position);
    void PointerUp(int pointerId, Vector2 position);
    // A press and release at the centre of the element (tests, korvo-sim); false when the
    // element is hidden or covered there.
    bool Click(GameObject& element);
    bool Click(std::string_view widgetPath);
    // Press at the element's centre, move by `by` in steps, release.
    bool Drag(GameObject& element, Vector2 by, int steps = 4);

    // The element holding the press of a pointer (touch controls read it).
    const PointerEventData* pointer(int pointerId) const;

private:
    struct Pointer {
        PointerEventData data;
        bool pressed = false;
        Handle<GameObject> downHandler;
        Handle<GameObject> clickHandler;
        Handle<GameObject> dragHandler;
    };
    World& world_;
    std::unordered_map<int, Pointer> pointers_;
};

}  // namespace engine::ui
