// The touch HUD's part of every map scene: a touch World's map scene gets the touch HUD
// from the authored layout; a desktop World's gets none. A refused layout is logged and
// the scene plays without touch controls.
#pragma once

#include "game/map_scene_builder.h"

namespace game {

// Adds the touch HUD to `hooks`, after whatever the hooks already do. Installing twice into
// the same hooks adds nothing.
void InstallTouchHooks(MapBuildHooks& hooks = DefaultMapHooks());

}  // namespace game
