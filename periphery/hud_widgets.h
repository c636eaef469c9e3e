// Builders for HUD elements on the HUD's reference layout (1280x720 canvas units, scaled to
// the real screen): a canvas, panels, texts and labelled buttons, each pinned to a point of
// its parent. Every HUD piece of the game is built with these, so all of them scale alike.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace periphery {

// The layout every HUD canvas is authored at; the blend of width and height keeps it
// readable on wide phones and on tablets alike.
inline constexpr engine::Vector2 kHudReference{1280, 720};
inline constexpr float kHudMatchWidthOrHeight = 0.5f;

// Anchor points of a parent rectangle (also the element's pivot).
namespace anchor {
inline constexpr engine::Vector2 kBottomLeft{0, 0}, kBottom{0.5f, 0}, kBottomRight{1, 0};
inline constexpr engine::Vector2 kLeft{0, 0.5f}, kCenter{0.5f, 0.5f}, kRight{1, 0.5f};
inline constexpr engine::Vector2 kTopLeft{0, 1}, kTop{0.5f, 1}, kTopRight{1, 1};
}  // namespace anchor

// A root canvas with the HUD's scaler.
engine::GameObject& HudCanvas(engine::World& world, std::string name, int sortingOrder);
// Pins an element's rectangle: anchor and pivot at `at` of the parent, offset by `offset`.
void Pin(engine::GameObject& element, engine::Vector2 at, engine::Vector2 offset,
         engine::Vector2 size);
// A panel covering its parent (a layer, a screen-wide cover).
engine::GameObject& HudLayer(engine::GameObject& parent, std::string name);
engine::GameObject& HudPanel(engine::GameObject& parent, std::string name, engine::Vector2 at,
                             engine::Vector2 offset, engine::Vector2 size);
engine::ui::Text& HudText(engine::GameObject& parent, std::string name, engine::Vector2 at,
                          engine::Vector2 offset, engine::Vector2 size, std::string_view text = {});
engine::ui::Image& HudImage(engine::GameObject& parent, std::string name, engine::Vector2 at,
                            engine::Vector2 offset, engine::Vector2 size,
                            std::string_view sprite = {});
// A button with a background image and a "Label" text child.
engine::ui::Button& HudButton(engine::GameObject& parent, std::string name, std::string_view label,
                              engine::Vector2 at, engine::Vector2 offset, engine::Vector2 size);

}  // namespace periphery
