// The room service's protocol for the load program: hello, join-or-create the room of
// the client's group, then updates as unreliable events to the other members.
#include "bench/room/load_protocol.h"

namespace load {

#ifndef KORVO_LOAD_HAS_ROOM_PROTOCOL
std::unique_ptr<LoadProtocol> makeRoomProtocol(int) { return nullptr; }
#endif

}  // namespace load
