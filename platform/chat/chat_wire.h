// The chat service's messages as one frame type and their msgpack encoding (PROTOCOL.md).
// Internal to the chat library: client and server only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/chat/chat_types.h"

namespace chat::wire {

enum class Op : std::uint8_t {
    // client to service
    Hello = 1,
    Subscribe = 2,
    Unsubscribe = 3,
    Publish = 4,
    Private = 5,
    SetStatus = 6,
    AddFriends = 7,
    RemoveFriends = 8,
    Ping = 9,
    // service to client
    Welcome = 101,
    Subscribed = 102,
    Unsubscribed = 103,
    Messages = 104,
    PrivateMessage = 105,
    StatusUpdate = 106,
    UserSubscribed = 107,
    UserUnsubscribed = 108,
    Refused = 109,
};

// Each op uses the fields PROTOCOL.md lists for it; the others stay empty.
struct Frame {
    Op op = Op::Ping;
    std::string appId, appVersion, ticket;  // Hello
    std::string user;     // Hello, Welcome: user id; Private: target; the user a notice is about
    std::string target;   // PrivateMessage: the addressee
    std::string channel;  // Publish, Messages, UserSubscribed, UserUnsubscribed
    std::string reason;   // Refused
    std::vector<std::string> names;  // channel lists, friend ids, the senders of Messages
    std::vector<bool> results;       // Subscribed
    std::vector<ChatValue> values;   // Messages
    std::optional<ChatValue> value;  // Publish, Private, SetStatus, PrivateMessage, StatusUpdate
    std::int32_t number = 0;         // Subscribe: history count; status; Refused: the op refused
    bool flag = false;               // Private: web hook; Welcome: guest
};

std::vector<std::uint8_t> encode(const Frame& frame);
void encodeInto(const Frame& frame, std::vector<std::uint8_t>& out);

// False for anything that is not exactly one well-formed frame of a known op.
bool decode(std::span<const std::uint8_t> bytes, Frame& frame);

// What one server of a cluster tells the others of a user signed in there: the status its
// friends see (offline for invisible or never set) and the status message.
struct Presence {
    std::string user;
    std::int32_t status = 0;
    std::optional<ChatValue> message;
    bool operator==(const Presence&) const = default;
};
// As [[user, status, message]...].
void encodePresence(const std::vector<Presence>& users, std::vector<std::uint8_t>& out);
bool decodePresence(std::span<const std::uint8_t> bytes, std::vector<Presence>& users);

}  // namespace chat::wire
