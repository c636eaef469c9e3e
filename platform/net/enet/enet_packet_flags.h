// ENet packet flags for each delivery kind; private to the ENet transport.
#pragma once

#include <enet/enet.h>

#include "platform/net/transport.h"

namespace net {

inline enet_uint32 packetFlagsFor(Delivery delivery) {
    switch (delivery) {
        case Delivery::Reliable:
            return ENET_PACKET_FLAG_RELIABLE;
        // Large unreliable messages are fragmented unreliably too: a lost fragment loses
        // the message instead of stalling the channel behind retransmits.
        case Delivery::Unreliable:
            return ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
        case Delivery::UnreliableSequenced:
            return ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    }
    return ENET_PACKET_FLAG_RELIABLE;
}

}  // namespace net
