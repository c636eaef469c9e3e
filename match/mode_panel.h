// The score panel of the registered game mode: one text on the match canvas, shown only
// for the mode that registered.
#pragma once

#include <string>

namespace engine {
class World;
}
namespace engine::ui {
class Text;
}

namespace match {

// The world's mode score text, made on first use.
engine::ui::Text& ModeScoreText(engine::World& world);
// Shows the score line (names in it already in their shown form) and records it.
void ShowModeScore(engine::World& world, const std::string& line);

}  // namespace match
