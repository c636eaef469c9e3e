// The bots' part of every map scene: cover points with their neighbours, the cover
// registry and the bot manager (which adds the pools of its bullets when the room has bots).
#pragma once

#include "game/map_scene_builder.h"

namespace game {

// Adds the bots' pieces to `hooks`, after whatever the hooks already do (install the
// match's hooks first: the bot manager finds the match manager when it is created). The
// manager joins maps of rooms with bots, and maps built before their room is known.
// Installing twice into the same hooks adds nothing.
void InstallBotHooks(MapBuildHooks& hooks = DefaultMapHooks());

// The same pieces in a scene built by hand (tests): the registry and the manager under
// `root`.
void PlaceBotObjects(engine::GameObject& root);

}  // namespace game
