// The weapons' part of the player templates and of a map scene: every template carries
// every weapon of the game data, first- and third-person, with the recoil on its camera;
// a map scene gets the weapons' pools and the weapon HUD.
#pragma once

#include "game/map_scene_builder.h"

namespace engine {
class World;
}

namespace game {

// Adds the weapons to every player template built from now on (once per process).
void InstallWeaponParts();
// Whether this world's player templates get the weapons (on unless switched off: a test
// that puts doubles of its own in their place).
void SetWeaponPartsEnabled(engine::World& world, bool enabled);
// Adds the weapons' pieces of a map scene to `hooks`, after the hooks already there (the
// player's, which make the scene's pool): the weapons' pools and the weapon HUD.
// Installing twice into the same hooks adds nothing.
void InstallWeaponHooks(MapBuildHooks& hooks = DefaultMapHooks());

}  // namespace game
