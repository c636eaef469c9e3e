// The base of every game behaviour and of the networked ones: the engine behaviour plus
// shortcuts to the object's network view, the room, the local player and teams.
#pragma once

#include "platform/engine/behaviour.h"

class kx_NexoHelper : public engine::Behaviour {
public:
    // [SECTION] room and player helpers (network layer)
    // The room, local-player and team shortcuts are filled in beside the network facade.

protected:
    kx_NexoHelper() = default;
};
