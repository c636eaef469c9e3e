// Draws every active canvas of a World with Dear ImGui, walking the widgets in hierarchy
// order with no screen-specific code. A canvas with a scaler (the match HUD, the touch HUD)
// is drawn at its widgets' own rectangles and takes the pointer through the engine's event
// system; the others (the menus) become ImGui windows named after their window objects,
// centred in order, whose clicks the drawer hands to the widgets itself.
#pragma once

#include <imgui.h>

#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "apps/korvo-client/rich_text_drawer.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/rect_transform.h"

namespace client {

class WidgetDrawer {
  public:
    explicit WidgetDrawer(RichTextDrawer& text) : text_(text) {}

    // Between ImGui::NewFrame and ImGui::Render, with the world current.
    void draw(engine::World& world, float width, float height);

    // Canvases without a scaler are laid out in ImGui windows.
    static bool laidOutInWindows(const engine::GameObject& element);
    // Where the element is on screen now (engine screen points, origin bottom left): where
    // its window drew it, else its own rectangle.
    engine::ui::Rect screenRectOf(const engine::GameObject& element) const;
    bool drawnInWindow(const engine::GameObject& element) const {
        return drawn_.count(&element) != 0;
    }
    // Scrolls the window holding the element until the element is in view.
    void scrollIntoView(const engine::GameObject& element) { scrollTo_ = &element; }
    // The UI dump with each rectangle where this frame drew the element.
    nlohmann::json dump(const engine::World& world) const;

  private:
    struct Draw;
    void drawCanvasAtRects(engine::GameObject& root);
    void drawAtRect(engine::GameObject& go, ImDrawList& list, float scale);
    void drawWindows(engine::GameObject& root, float width, float height);
    void flow(engine::GameObject& go);
    void flowWidget(engine::GameObject& go);
    void remember(const engine::GameObject& go);
    void textAt(ImDrawList& list, const engine::GameObject& go, ImVec2 min, ImVec2 max, float scale,
                bool centred, float alpha);

    RichTextDrawer& text_;
    float height_ = 720.0f;
    std::vector<engine::GameObject*> roots_;
    std::unordered_map<const engine::GameObject*, engine::ui::Rect> drawn_;
    std::unordered_map<const engine::GameObject*, ImVec2> windowSizes_;
    const engine::GameObject* previousRow_ = nullptr;
    const engine::GameObject* scrollTo_ = nullptr;
};

}  // namespace client
