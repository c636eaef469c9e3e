// HUD element builders over the engine's UI tree.
#include "periphery/hud_widgets.h"

#include "platform/engine/ui/canvas_scaler.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"

namespace periphery {

using engine::GameObject;
using engine::Vector2;
namespace ui = engine::ui;

// Builds HUD elements in code: a scaled root canvas, then layers, panels, texts, images and
// buttons beneath it. Most builders create the element under its parent and pass its rectangle to
// Pin, which is the one place where anchors, offset and size are set. Sizes and offsets are in the
// canvas's reference units, so elements need a HudCanvas above them to scale as intended.
GameObject& HudCanvas(engine::World& world, std::string name, int sortingOrder) {
    GameObject& canvas = ui::CreateCanvas(world, std::move(name), sortingOrder);
    auto& scaler = canvas.AddComponent<ui::CanvasScaler>();
    scaler.uiScaleMode = ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = kHudReference;
    scaler.matchWidthOrHeight = kHudMatchWidthOrHeight;
    return canvas;
}

void Pin(GameObject& element, Vector2 at, Vector2 offset, Vector2 size) {
    auto* rect = element.GetComponent<ui::RectTransform>();
    if (!rect) rect = &element.AddComponent<ui::RectTransform>();
    // One point serves as both anchors and pivot, so the element does not stretch with its parent
    // and sizeDelta is its full size. At the top right (1, 1), an offset of (-20, -10) puts its
    // corner 20 units left of and 10 below the parent's.
    rect->anchorMin = rect->anchorMax = rect->pivot = at;
    rect->anchoredPosition = offset;
    rect->sizeDelta = size;
}

GameObject& HudLayer(GameObject& parent, std::string name) {
    // Not pinned, unlike HudPanel, so the panel keeps the rectangle CreatePanel gave it.
    return ui::CreatePanel(parent, std::move(name));
}

GameObject& HudPanel(GameObject& parent, std::string name, Vector2 at, Vector2 offset,
                     Vector2 size) {
    GameObject& panel = ui::CreatePanel(parent, std::move(name));
    Pin(panel, at, offset, size);
    return panel;
}

ui::Text& HudText(GameObject& parent, std::string name, Vector2 at, Vector2 offset, Vector2 size,
                  std::string_view text) {
    auto& t = ui::CreateWidget<ui::Text>(parent, std::move(name));
    Pin(t.gameObject(), at, offset, size);
    t.setText(text);
    return t;
}

ui::Image& HudImage(GameObject& parent, std::string name, Vector2 at, Vector2 offset, Vector2 size,
                    std::string_view sprite) {
    auto& image = ui::CreateWidget<ui::Image>(parent, std::move(name));
    Pin(image.gameObject(), at, offset, size);
    // Copies the name, so the caller's view need not outlive this call.
    image.sprite = std::string(sprite);
    return image;
}

ui::Button& HudButton(GameObject& parent, std::string name, std::string_view label, Vector2 at,
                      Vector2 offset, Vector2 size) {
    auto& button = ui::CreateWidget<ui::Button>(parent, std::move(name));
    Pin(button.gameObject(), at, offset, size);
    button.gameObject().AddComponent<ui::Image>();  // the button's background
    auto& text = ui::CreateWidget<ui::Text>(button.gameObject(), "Label");
    // Fills the button, so the label follows its size. The unchecked pointer relies on
    // CreateWidget giving the text a RectTransform.
    text.gameObject().GetComponent<ui::RectTransform>()->stretch();
    text.setText(label);
    return button;
}

}  // namespace periphery
