// The match's places on the HUD.
#include "match/match_hud.h"

#include "periphery/kx_ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace match {

// Maps the match's named spots to objects on the HUD and finds or makes the panels and texts
// placed there. Everything given a spot goes through HudSpotObject, which gets the HUD from here,
// so the first request may create it.
kx_UIReferences& Hud(engine::World& world) {
    // Instance() takes no world, so the scope makes the given one current for the lookup.
    engine::World::Scope scope(world);
    if (kx_UIReferences* hud = kx_UIReferences::Instance()) return *hud;
    return kx_UIReferences::Create(world);
}

engine::GameObject& HudSpotObject(engine::World& world, HudSpot spot) {
    kx_UIReferences& hud = Hud(world);
    engine::GameObject* found = nullptr;
    switch (spot) {
        case HudSpot::Root:
            found = hud.Root.get();
            break;
        case HudSpot::Time:
            found = hud.LayerRoot(RoomUILayers::Time);
            break;
        case HudSpot::TopScoreBoard:
            found = hud.LayerRoot(RoomUILayers::TopScoreBoard);
            break;
        case HudSpot::Misc:
            found = hud.LayerRoot(RoomUILayers::Misc);
            break;
        case HudSpot::KillFeed:
            found = hud.KillFeedPanel.get();
            break;
        case HudSpot::Scoreboards:
            found = hud.ScoreboardsPanel.get();
            break;
        case HudSpot::RoundFinish:
            found = hud.RoundFinishUI.get();
            break;
    }
    // A spot whose layer is absent falls back to the HUD's own object, so callers always get a
    // valid parent, though the display layers then do not govern it.
    return found ? *found : hud.gameObject();
}

// Makes another panel on each call, even for a name already in use, so callers should keep the
// reference; ChildPanel is the one that reuses.
engine::GameObject& MatchPanel(engine::World& world, HudSpot spot, std::string name) {
    return engine::ui::CreatePanel(HudSpotObject(world, spot), std::move(name));
}

// Looks at direct children only, and a child of that name without a Text is passed over, so a new
// text is then made beside it.
engine::ui::Text& SpotText(engine::World& world, HudSpot spot, const std::string& name) {
    engine::GameObject& parent = HudSpotObject(world, spot);
    for (engine::Transform* child : parent.transform().children())
        if (child->gameObject().name() == name)
            if (auto* t = child->gameObject().GetComponent<engine::ui::Text>()) return *t;
    return PanelText(parent, name);
}

void ShowSpotText(engine::World& world, HudSpot spot, const std::string& name,
                  std::string_view text) {
    engine::ui::Text& t = SpotText(world, spot, name);
    t.setText(text);
    // An empty string hides the widget but keeps it for the next call with the same name.
    t.gameObject().SetActive(!text.empty());
}

engine::ui::Text& PanelText(engine::GameObject& parent, std::string name) {
    return engine::ui::CreateWidget<engine::ui::Text>(parent, std::move(name));
}

// Returns the first direct child of that name whatever its kind, so a text sharing the name would
// be taken for the panel.
engine::GameObject& ChildPanel(engine::GameObject& parent, const std::string& name) {
    for (engine::Transform* child : parent.transform().children())
        if (child->gameObject().name() == name) return child->gameObject();
    return engine::ui::CreatePanel(parent, name);
}

}  // namespace match
