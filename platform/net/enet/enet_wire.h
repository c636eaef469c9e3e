// How the room service uses ENet itself: channels per delivery kind, the service a
// connection asks for, and the close reason carried in a disconnect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/net/transport.h"

namespace net {

// Each delivery kind has its own channel so that a lost unreliable message never holds
// back a reliable one and sequencing applies only to the stream.
inline constexpr std::uint8_t kReliableChannel = 0;
inline constexpr std::uint8_t kUnreliableChannel = 1;
inline constexpr std::uint8_t kSequencedChannel = 2;
inline constexpr std::size_t kChannelCount = 3;

// A connection names the service it speaks in ENet's connect data, so one daemon can host
// several cores on one port (rooms now; chat and voice beside them later), each with its
// own protocol and its own connections.
using ServiceId = std::uint32_t;
inline constexpr ServiceId kRoomService = 0;
inline constexpr ServiceId kChatService = 1;
inline constexpr ServiceId kVoiceService = 2;

// Disconnect data: a marker bit plus the reason, so that a peer that said why it left is
// told apart from one that ENet timed out (which carries 0).
inline constexpr std::uint32_t kCloseMarker = 0x100;

inline std::uint32_t encodeClose(CloseReason reason) {
    return kCloseMarker | static_cast<std::uint32_t>(reason);
}

inline std::optional<CloseReason> decodeClose(std::uint32_t data) {
    if ((data & ~0xFFu) != kCloseMarker) return std::nullopt;
    const auto reason = data & 0xFFu;
    if (reason > static_cast<std::uint32_t>(CloseReason::Refused)) return std::nullopt;
    return static_cast<CloseReason>(reason);
}

inline std::uint8_t channelFor(Delivery delivery) {
    switch (delivery) {
        case Delivery::Reliable:
            return kReliableChannel;
        case Delivery::Unreliable:
            return kUnreliableChannel;
        case Delivery::UnreliableSequenced:
            return kSequencedChannel;
    }
    return kReliableChannel;
}

inline std::optional<Delivery> deliveryFor(std::uint8_t channel) {
    switch (channel) {
        case kReliableChannel:
            return Delivery::Reliable;
        case kUnreliableChannel:
            return Delivery::Unreliable;
        case kSequencedChannel:
            return Delivery::UnreliableSequenced;
        default:
            return std::nullopt;
    }
}

}  // namespace net
