// Building UI trees, and reading them back: stable paths of elements ("Lobby/Rooms/Row[2]/Name"),
// finding an element by path, and a dump of everything shown (as text lines or as JSON with
// screen rectangles), which tests, korvo-sim and the window client read.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/rect_transform.h"

namespace engine::ui {

// A root object with a full-screen rectangle and a Canvas.
GameObject& CreateCanvas(World& world, std::string name, int sortingOrder = 0);
// A child object of parent with a rectangle and the widget T.
template <class T>
T& CreateWidget(GameObject& parent, std::string name) {
    GameObject& go = GameObject::Create(parent.world(), std::move(name));
    go.transform().setParent(&parent.transform(), false);
    go.AddComponent<RectTransform>();
    return go.AddComponent<T>();
}
// A plain child with a rectangle (a panel, a row, a list's content).
GameObject& CreatePanel(GameObject& parent, std::string name);

// Names from the root down, joined by "/"; a name shared with earlier siblings gets its
// index among them: "Row", "Row[1]", "Row[2]".
std::string WidgetPath(const GameObject& element);
GameObject* FindWidget(World& world, std::string_view path);
// The canvases at the roots of UI trees, in drawing order (lowest sorting order first).
std::vector<GameObject*> CanvasRoots(const World& world);
struct DumpOptions {
    // Inactive elements, and the elements of a disabled canvas, are left out unless asked
    // for (then marked "inactive" or "hidden").
    bool includeInactive = false;
    // Each text line ends with the element's screen rectangle: " [x,y wxh]" in pixels.
    bool rects = false;
};
// One line per element: its path, its kind and its state.
std::string DumpUi(const World& world, bool includeInactive = false);
std::string DumpUi(const World& world, DumpOptions options);
// The same elements as a JSON array in drawing order, one object per element:
//   {"path", "kind", "active", "visible", "rect": {"x","y","w","h"} (screen pixels, origin
//    bottom left), "state": {...the main kind's values}, "parts": {kind: {...}} (the other
//    components' values, when there are any)}
// Kinds: Button, Toggle, Dropdown, InputField, Slider, Scroll, Text, Image, Canvas, Group,
// the kinds of components that dump their own state, and Panel for a bare rectangle.
nlohmann::json DumpUiJson(const World& world, DumpOptions options = {});

}  // namespace engine::ui
