// Where the match's own panels live on screen: a canvas of the match layered over the
// game's HUD, each panel a child of it, so their texts show in the UI dump.
#pragma once

#include <string>

namespace engine {
class GameObject;
class World;
}  // namespace engine
namespace engine::ui {
class Text;
}

namespace match {

// The match canvas of the world, made on first use.
engine::GameObject& MatchCanvas(engine::World& world);
// A new panel under the match canvas.
engine::GameObject& MatchPanel(engine::World& world, std::string name);
// A text widget under `parent`.
engine::ui::Text& PanelText(engine::GameObject& parent, std::string name);

}  // namespace match
