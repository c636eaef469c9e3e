// The one World of the window client: the game's scenes and templates registered as
// korvo-sim registers them, the services it reaches, and the first scene.
#pragma once

#include <memory>

#include "apps/korvo-client/client_options.h"
#include "platform/engine/world.h"

namespace client {

// Registers every scene and template of the game (process-wide, once) and makes the World
// on the wall clock (or on fixed frames), signed out, at the "Login" scene.
std::unique_ptr<engine::World> MakeClientWorld(const ClientOptions& options);

}  // namespace client
