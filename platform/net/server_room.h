// The server core's own records of connections, rooms, actors, networked objects and the
// late-joiner cache. Private to platform/net: only server_core.cpp includes it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/cluster_view.h"
#include "platform/net/net_value.h"
#include "platform/net/transport.h"

namespace net::server {

struct Room;
struct Shard;

struct Actor {
    ActorNumber number = kNoActor;
    ConnectionId conn = 0;  // 0 while inactive
    std::string nickname, userId;
    NetTable props;
    bool inactive = false;
    std::uint64_t inactiveSinceMs = 0;
    std::uint64_t rejoinToken = 0;
};

struct Object {
    ViewId id = 0;
    std::string templateName;
    Vec3 position;
    Quat rotation;
    std::vector<std::uint8_t> data;  // encoded instantiation data
    ActorNumber owner = kNoActor;    // kNoActor for room objects: the master controls them
    ActorNumber creator = kNoActor;
    bool roomObject = false;
    std::uint32_t createdAt = 0;
    bool wasMaster = false;
};

enum class CacheKind : std::uint8_t { Event, Object, Rpc };

// One entry of a room's ordered log replayed to late joiners: a cached event, an
// instantiation (replayed from the object's current state) or a buffered call.
struct CacheEntry {
    CacheKind kind = CacheKind::Event;
    ActorNumber sender = kNoActor;
    std::uint32_t time = 0;
    bool wasMaster = false;
    bool global = false;  // an event owned by the room rather than its sender
    std::uint8_t code = 0;
    ViewId view = 0;
    RpcTarget target = RpcTarget::AllBuffered;
    std::string method;
    std::vector<std::uint8_t> bytes;  // event payload or call arguments
    ActorNumber pool = kNoActor;      // whose share it counts in: kNoActor for the master's
    std::size_t cost = 0;             // bytes it holds (an object's included)
};

// What one share of a room's cache holds.
struct CacheUse {
    std::size_t entries = 0, bytes = 0;
};

struct Room {
    std::string name;
    Shard* shard = nullptr;
    std::uint64_t order = 0;      // creation order: random join fills the oldest room first
    std::uint64_t createdMs = 0;  // Unix milliseconds, what other nodes of a cluster compare
    std::uint8_t maxPlayers = 0;  // 0 = no limit
    bool open = true, visible = true;
    NetTable props;
    std::vector<std::string> lobbyKeys, masterOnlyKeys;
    std::string password;  // never listed, never sent
    bool cleanupOnLeave = true, publishUserId = false, uniqueNicknames = false;
    std::uint32_t playerTtlMs = 0, emptyRoomTtlMs = 0;
    std::map<ActorNumber, Actor> actors;
    ActorNumber nextActor = 1;
    ActorNumber master = kNoActor;
    // Per actor number below nextActor: the last event to chosen actors that named it.
    std::vector<std::uint64_t> deliveryMarks;
    std::vector<CacheEntry> cache;
    std::map<ActorNumber, CacheUse> cacheUse;  // per share; kNoActor: what masters cached
    std::size_t cacheBytes = 0;                // all shares
    std::unordered_map<ViewId, Object> objects;
    std::uint64_t emptySinceMs = 0;
    bool listed = false;  // what the lobby was last told

    std::size_t activeCount() const {
        std::size_t n = 0;
        for (const auto& [_, a] : actors) n += a.inactive ? 0 : 1;
        return n;
    }
    bool isListed() const { return open && visible && activeCount() > 0; }
};

// Everything of one application version in one region: clients of different versions or
// regions never see each other's rooms.
struct Shard {
    std::string appVersion, region;
    std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms;
    std::set<ConnectionId> lobby;
    std::set<std::string> dirtyRooms;  // list entries to push to the lobby at the next tick
    std::uint64_t connected = 0;
    // Rooms of other nodes of the cluster: as the view has them, and as the lobby was last
    // shown them (listed ones only).
    std::map<std::string, const ClusterRoom*, std::less<>> remote;
    std::map<std::string, ClusterRoom, std::less<>> remoteShown;
    std::uint64_t remotePlayers = 0, remotePlayersInRooms = 0;
};

struct Conn {
    ConnectionId id = 0;
    std::string address;
    std::uint64_t connectedAtMs = 0;
    bool hello = false;
    std::string appVersion, region, nickname, userId;
    std::string accountId;       // from the room ticket, when tickets are checked and it had one
    bool guest = false;          // tickets are checked and it had none
    bool staff = false;          // its room ticket names a staff role (admin, moderator)
    bool heldInCluster = false;  // its user id is claimed across the cluster for this node
    Shard* shard = nullptr;
    bool inLobby = false;
    Room* room = nullptr;
    ActorNumber actor = kNoActor;
    bool closed = false;  // refused and closed: what it still sends is ignored
    // Password tries that failed in the last minute, oldest first: when, and whether it was
    // a wrong password (or a try refused because it came too soon after them).
    std::deque<std::pair<std::uint64_t, bool>> failedTries;
    std::uint32_t wrongPasswords = 0;  // the wrong ones among failedTries
    std::uint64_t nextTryMs = 0;       // a try before this is refused unchecked
    // The relay rate's bucket: bytes it may still relay, refilled with time.
    double relayAllowance = -1;  // -1: full, not yet used
    std::uint64_t relayRefilledMs = 0;
};

}  // namespace net::server
