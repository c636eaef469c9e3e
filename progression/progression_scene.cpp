// The progression's objects of a map scene.
#include "progression/progression_scene.h"

#include "platform/engine/game_object.h"
#include "progression/kx_class_loadout_source.h"
#include "progression/kx_kill_notifier.h"
#include "progression/kx_kill_streak_ability_ui.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/kx_kill_streak_manager.h"
#include "progression/kx_level_checker.h"
#include "progression/kx_weapon_loadout_ui.h"

namespace progression {

// Builds three child objects under the given root, in the root's own world, and attaches the
// progression components to them. The streak components share one object, the level checker has
// its own, and the loadout components share the third. Each call creates a new set, so it should
// run once per root.
void PlaceProgressionObjects(engine::GameObject& root) {
    engine::GameObject& go = engine::GameObject::Create(root.world(), "KillStreak");
    go.transform().setParent(&root.transform(), false);
    // Components on one object find each other's audio source through SoundSource, so those that
    // play sounds that way share a single source.
    go.AddComponent<kx_KillStreakAbilityUI>();
    go.AddComponent<kx_KillNotifier>();
    go.AddComponent<kx_KillStreakHandler>();
    go.AddComponent<kx_KillStreakManager>();
    engine::GameObject& levels = engine::GameObject::Create(root.world(), "LevelChecker");
    levels.transform().setParent(&root.transform(), false);
    levels.AddComponent<kx_LevelChecker>();
    engine::GameObject& classes = engine::GameObject::Create(root.world(), "ClassLoadout");
    classes.transform().setParent(&root.transform(), false);
    classes.AddComponent<kx_ClassLoadoutSource>();
    classes.AddComponent<kx_LoadoutDropdown>();
    classes.AddComponent<kx_WeaponLoadoutUI>();
}

}  // namespace progression
