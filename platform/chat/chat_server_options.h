// What the operator of the chat service sets, and the counters it exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/identity/signed_record.h"

namespace chat {

struct ChatLimits {
    std::size_t maxMessageBytes = 4096;   // one message's text or bytes
    std::uint32_t messagesPerSecond = 5;  // publishes plus private messages per user; 0: no limit
    std::size_t channelsPerUser = 20;     // public channels one user is subscribed to at once
    std::size_t historyPerChannel = 100;  // messages a public channel keeps for late subscribers
    std::size_t friendsPerUser = 1000;
    std::size_t maxChannels = 10000;        // public channels alive at once in the service
    std::size_t maxFrameBytes = 16 * 1024;  // whole protocol message
    std::size_t maxNameBytes = 64;          // user ids and channel names
    std::uint64_t idleTimeoutMs = 20000;    // a client sends at least a ping this often
};

struct ChatServerOptions {
    ChatLimits limits;
    // When set, a client must name this application in its hello.
    std::string appId;
    // The account backend's room-ticket key. Set: a user id is accepted only with a valid
    // ticket for it, and clients without a ticket are guests. Unset (development, tests):
    // the claimed user id is trusted.
    std::optional<identity::PublicKey> ticketKey;
    // Whether a channel's subscribers are told when somebody joins or leaves it.
    bool announceSubscribers = true;
    // Unix seconds, for ticket expiry; tests pass their own.
    std::function<std::int64_t()> unixNow;
    // Each accepted public message as its encoded messages frame, for the other servers of
    // a cluster to hand to their own subscribers of the channel (ChatServer::deliverPublished).
    std::function<void(const std::string& channel, std::span<const std::uint8_t> frame)>
        onPublished;
    // Each accepted private message to a user signed in on another server of the cluster
    // (setRemotePresence), as its encoded private-message frame, for that server's
    // ChatServer::deliverPrivate. Unset: such a user counts as offline.
    std::function<void(const std::string& user, std::span<const std::uint8_t> frame)> onPrivate;
};

struct ChatServerStats {
    std::uint64_t connections = 0;       // currently open
    std::uint64_t signedIn = 0;          // currently signed in
    std::uint64_t malformed = 0;         // undecodable or wrongly shaped messages
    std::uint64_t oversized = 0;         // over maxFrameBytes
    std::uint64_t forged = 0;            // service-side messages sent by a client
    std::uint64_t refusedSignIns = 0;    // bad ticket, id in use, wrong application, bad id
    std::uint64_t refusedOverLimit = 0;  // message length, rate, channel count
    std::uint64_t refusedOther = 0;      // not subscribed, offline target, bad status ...
    std::uint64_t timedOut = 0;
    std::uint64_t published = 0;
    std::uint64_t privateMessages = 0;
    std::uint64_t deliveries = 0;  // messages sent to clients
};

}  // namespace chat
