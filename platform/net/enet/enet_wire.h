// How the room service uses ENet itself: channels per delivery kind, the service a
// connection asks for, and the close reason carried in a disconnect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/net/transport.h"

namespace net {

// Each delivery kind has its own channel so that a lost unreliable message never holds
// back a reliable one and sequencing applies only to the stream.
inline constexpr std::uint8_t kReliableChannel = 0;
inline constexpr std::uint8_t kUnreliableChannel = 1;
inline constexpr std::uint8_t kSequencedChannel = 2;
inline constexpr std::size_t kChannelCount = 3;

// Batches. A room client that reads them opens one channel more than it uses; the server
// then packs the messages a turn owes it on one channel into one packet (one ENet command
// instead of one per message): kBatchMark, then each message as a 16-bit big-endian length
// and its bytes. The mark is never the first byte of a message (msgpack leaves it unused).
// Older clients open three channels and get one message per packet, as before; a newer
// client of an older server is held to three channels by the server and gets no batches.
inline constexpr std::size_t kBatchingChannelCount = kChannelCount + 1;
inline constexpr std::uint8_t kBatchMark = 0xc1;
// A batch stays within one datagram of a common path MTU; a larger message goes alone.
inline constexpr std::size_t kMaxBatchBytes = 1200;

// Hands each message of a batch (`packet` starts with kBatchMark) to `each` as a span;
// false when the batch is cut short or holds an empty message (what came before it was
// handed on).
template <class Each>
bool forEachBatched(std::span<const std::uint8_t> packet, Each&& each) {
    std::size_t at = 1;
    while (at < packet.size()) {
        if (packet.size() - at < 2) return false;
        const std::size_t length = (std::size_t{packet[at]} << 8) | packet[at + 1];
        at += 2;
        if (length == 0 || packet.size() - at < length) return false;
        each(packet.subspan(at, length));
        at += length;
    }
    return true;
}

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
