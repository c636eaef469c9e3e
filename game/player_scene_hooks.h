// The player's part of every map scene: ladders and jump pads become the level items the
// local player's controller uses, and the scene gets its object pool. Pickups, medical
// kits, ammunition, death zones and damage areas join the same way.
#pragma once

#include "game/map_scene_builder.h"

namespace game {

// Adds the player's pieces to `hooks`, after whatever the hooks already do. Installing twice
// into the same hooks adds nothing.
void InstallPlayerHooks(MapBuildHooks& hooks = DefaultMapHooks());

}  // namespace game
