// The match canvas and its panels.
#include "match/match_hud.h"

#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace match {

namespace {
constexpr const char* kCanvasName = "MatchCanvas";
constexpr int kCanvasOrder = 10;  // over the HUD's own canvas
}  // namespace

engine::GameObject& MatchCanvas(engine::World& world) {
    if (engine::GameObject* found = world.find(kCanvasName)) return *found;
    return engine::ui::CreateCanvas(world, kCanvasName, kCanvasOrder);
}

engine::GameObject& MatchPanel(engine::World& world, std::string name) {
    return engine::ui::CreatePanel(MatchCanvas(world), std::move(name));
}

engine::ui::Text& PanelText(engine::GameObject& parent, std::string name) {
    return engine::ui::CreateWidget<engine::ui::Text>(parent, std::move(name));
}

}  // namespace match
