// Settings and counters of the room service's server core: what an operator tunes
// (regions, limits) and what the daemon exports as metrics.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/identity/signed_record.h"

namespace net {

// The mark of a guest's server-made user id and nickname when room tickets are checked.
// Account nicknames hold letters, digits, '_' and ' ' only, so no ticket holder carries it.
inline constexpr std::string_view kGuestMark = "Guest-";

struct ServerConfig {
    // Region tokens this server serves ("eu", "us", ...). Rooms and lobbies are kept apart
    // per region; a client asking for another region is refused.
    std::vector<std::string> regions{"eu"};
    std::size_t maxMessageBytes = 64 * 1024;  // larger incoming messages are dropped
    std::size_t maxPayloadDepth = 16;         // nesting of arrays and tables in a value
    std::size_t maxRoomsPerRegion = 10000;
    std::uint8_t maxPlayersPerRoom = 64;  // the cap on a room's capacity (0 = no cap)
    // The cache for late joiners: what the master of a room cached (events, objects, calls),
    // in entries and bytes; every other player may hold these divided by the room's capacity,
    // so no player's entries crowd out another's. Over all rooms, at most maxCacheBytesTotal.
    std::size_t maxCacheEntriesPerRoom = 4096;
    std::size_t maxCacheBytesPerRoom = 4 << 20;
    std::size_t maxCacheBytesTotal = 256 << 20;
    // A room's properties and each player's: keys, and bytes of keys and values as sent.
    std::size_t maxPropertyKeys = 256;
    std::size_t maxPropertyBytes = 32 << 10;
    // Wrong room passwords of one connection in a minute: past passwordSlowAfter each next
    // try waits (passwordDelayMs, doubled with every wrong one after, at most 30 s); the
    // passwordCloseAfter-th failed try closes the connection.
    std::uint32_t passwordSlowAfter = 5;
    std::uint32_t passwordCloseAfter = 50;
    std::uint32_t passwordDelayMs = 500;
    // Bytes of events, calls and stream updates one connection may have relayed per second
    // (a second's worth may come at once); past it they are dropped. 0: no limit.
    std::size_t maxRelayBytesPerSecond = 256 << 10;
    std::uint32_t maxPlayerTtlMs = 5 * 60 * 1000;  // the longest a room may keep an inactive seat
    std::uint32_t helloTimeoutMs = 10000;          // a connection that never says hello is closed
    std::uint32_t lobbyStatsIntervalMs = 5000;     // lobby statistics pushed to lobby members
    std::size_t maxFriendLookup = 256;             // user ids per friend look-up
    std::uint64_t seed = 0;                        // rejoin tokens; 0 = from the system
    // The account backend's room-ticket key. Set: a hello is accepted with a valid ticket
    // for its user id and nickname (the ticket's nickname is both), or as a guest without
    // one, and one user id is held by one connection. Unset (development, tests, offline):
    // the claimed user id and nickname are trusted.
    std::optional<identity::PublicKey> ticketKey;
    // Staff names (the game data's "GameTeam"): a connection may carry one, whatever its
    // letter case, only with a room ticket whose role is staff. Empty: none reserved.
    std::vector<std::string> staffNicknames;
    // Unix seconds, for ticket expiry; the system clock when empty (tests pass their own).
    std::function<std::int64_t()> unixNow;
    // One readable line per connection and room change (the daemon logs them).
    std::function<void(std::string_view)> log;
};

enum class DropReason : std::uint8_t {
    Malformed = 0,    // not a message of this protocol
    Oversized = 1,    // longer than maxMessageBytes
    BeforeHello = 2,  // anything but hello on a fresh connection
    NotInRoom = 3,    // a room operation outside a room
    NotAllowed = 4,  // a write or call this sender may not make (counted, sender told where useful)
    CacheFull = 5,   // the sender's share of the room's late-joiner cache holds no more entries
    CacheBytes = 6,  // no more bytes in the sender's share, or in the server's cache in all
    RateLimited = 7,  // past the connection's relay rate
    Count
};

std::string_view dropReasonName(DropReason reason);

struct ServerStats {
    std::uint64_t connections = 0;  // connected now (said hello or not)
    std::uint64_t rooms = 0;
    std::uint64_t playersInRooms = 0;  // active actors
    std::uint64_t playersInLobby = 0;
    std::uint64_t messagesIn = 0, messagesOut = 0;
    std::uint64_t bytesIn = 0, bytesOut = 0;
    std::uint64_t eventsRelayed = 0;  // event deliveries (one per receiver)
    std::uint64_t refusedWrites =
        0;  // property writes refused (expected values, master-only keys, others' players)
    std::uint64_t refusedTickets = 0;       // hellos with a forged, expired or borrowed ticket
    std::uint64_t refusedUserInUse = 0;     // hellos for a user id another connection holds
    std::uint64_t guests = 0;               // hellos accepted as guests (no ticket)
    std::uint64_t cacheBytes = 0;           // bytes held in all rooms' caches for late joiners now
    std::uint64_t wrongPasswords = 0;       // joins refused for a wrong password
    std::uint64_t slowedPasswordTries = 0;  // joins refused because the connection must wait
    std::uint64_t passwordDisconnects = 0;  // connections closed for guessing passwords
    std::array<std::uint64_t, static_cast<std::size_t>(DropReason::Count)> dropped{};
    std::uint64_t droppedTotal() const {
        std::uint64_t n = 0;
        for (auto d : dropped) n += d;
        return n;
    }
};

}  // namespace net
