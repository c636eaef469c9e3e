// The touch HUD's map hook, chained after the hooks already installed.
#include "game/touch_scene_hooks.h"

#include <set>

#include "game/touch_hud.h"
#include "game/touch_layout.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"

namespace game {

void InstallTouchHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    if (!installed.insert(&hooks).second) return;
    ChainHook(hooks.built, [](engine::GameObject& root, const MapData&) {
        engine::World& world = root.world();
        if (!world.isTouch()) return;
        try {
            BuildTouchHud(world, TouchLayout::Instance());
        } catch (const engine::AssetError&) {
            // Logged by the layout's load; the scene plays without touch controls.
        }
    });
}

}  // namespace game
