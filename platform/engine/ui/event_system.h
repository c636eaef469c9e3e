// Routes pointer input (mouse or fingers) to the UI element under the point: the topmost
// element that takes the pointer, then the first object on it or its parents with a
// handler of the event's kind, where every such handler hears it. One per world; the input
// layer or a test feeds it presses, moves and releases.
#pragma once

#include <functional>
#include <memory>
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
    explicit EventSystem(World& world);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;
    static EventSystem& of(World& world);
    static EventSystem* current();

    // Pixels a press must travel before it becomes a drag (and no longer a click).
    float dragThreshold = 10.0f;
    // Each frame, before Update, the mouse's left button (pointer -1) and every finger
    // (pointer = finger id) of the world's input are turned into pointer events.
    bool feedFromInput = true;
    // Asked before a press from the input becomes a pointer event: a window client that
    // handles some presses itself (over what it lays out on its own) refuses those, so no
    // element acts twice. None: every press is taken.
    std::function<bool(int pointerId, Vector2 position)> acceptsPress;
    void pollInput();

    // The topmost element that takes the pointer at a screen point, or none.
    GameObject* Raycast(Vector2 screenPoint) const;
    bool IsPointerOverGameObject(Vector2 screenPoint) const {
        return Raycast(screenPoint) != nullptr;
    }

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
    class Feeder;
    World& world_;
    std::unique_ptr<Feeder> feeder_;
    std::unordered_map<int, Pointer> pointers_;
    Vector2 lastMouse_;
};

}  // namespace engine::ui
