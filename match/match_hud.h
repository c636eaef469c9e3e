// Where the match's pieces sit on the in-match HUD (kx_UIReferences, made with the map
// scene when there is none): under the HUD's layer roots and parents, so that the display
// layers show and hide them, and their texts show in the UI dump.
#pragma once

#include <string>
#include <string_view>

namespace engine {
class GameObject;
class World;
}  // namespace engine
namespace engine::ui {
class Text;
}
class kx_UIReferences;

namespace match {

enum class HudSpot {
    Root,           // the HUD canvas itself
    Time,           // the match clock
    TopScoreBoard,  // the mode's score
    Misc,           // notices: waiting, countdown, vote, idle warning
    KillFeed,       // kill feed rows
    Scoreboards,    // scoreboard tables
    RoundFinish,    // the round-finish screen
};

// The world's HUD, made on first use.
kx_UIReferences& Hud(engine::World& world);
engine::GameObject& HudSpotObject(engine::World& world, HudSpot spot);
// A new panel at that spot.
engine::GameObject& MatchPanel(engine::World& world, HudSpot spot, std::string name);
// The text of that name at a spot (made on first use), switched on while it is not empty.
engine::ui::Text& SpotText(engine::World& world, HudSpot spot, const std::string& name);
void ShowSpotText(engine::World& world, HudSpot spot, const std::string& name,
                  std::string_view text);
// A text widget under `parent`.
engine::ui::Text& PanelText(engine::GameObject& parent, std::string name);
// The child of `parent` of that name, made as a panel when there is none.
engine::GameObject& ChildPanel(engine::GameObject& parent, const std::string& name);

}  // namespace match
