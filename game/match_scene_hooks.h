// The match's part of every map scene: spawn points become the match's spawn points, and
// the match's scene-wide objects join the map once it is built.
#pragma once

#include "game/map_scene_builder.h"

namespace game {

// Adds the match's pieces to `hooks`, after whatever the hooks already do. Installing twice
// into the same hooks adds nothing.
void InstallMatchHooks(MapBuildHooks& hooks = DefaultMapHooks());

}  // namespace game
