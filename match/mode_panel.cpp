// The mode's score panel.
#include "match/mode_panel.h"

#include "match/match_hud.h"
#include "match/match_probe.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"

namespace match {

// Writes the game mode's score line into one text on the match canvas and logs each update in the
// match probe.
engine::ui::Text& ModeScoreText(engine::World& world) {
    return SpotText(world, HudSpot::TopScoreBoard, "ModeScore");
}

void ShowModeScore(engine::World& world, const std::string& line) {
    engine::ui::Text& text = ModeScoreText(world);
    text.setText(line);
    // Logs what the widget reports after the update, not the line passed in.
    MatchProbe::Current().Record(ProbeKind::Score, {}, text.shownText());
}

}  // namespace match
