// What the room service's client hands to game code: players, rooms, room options, list
// entries, statistics, friends, and the stamp (sender, server time, was-master) that every
// delivered event, call and property change carries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/net/net_value.h"

namespace net {

enum class ClientState : std::uint8_t {
    Disconnected,
    Connecting,
    ConnectedToMaster,
    JoinedLobby,
    Joining,
    Joined,
    Leaving
};

enum class DisconnectCause : std::uint8_t {
    None,
    DisconnectByClientLogic,
    ConnectFailed,
    ServerTimeout,
    ProtocolMismatch,  // the server speaks another protocol version
    Refused,           // refused at hello (region, malformed hello)
    ServerShutdown,
};

std::string_view causeName(DisconnectCause cause);

// Stamped by the server: no client can forge these.
struct MessageInfo {
    ActorNumber sender = kNoActor;
    std::uint32_t serverTime = 0;  // ms on the shared server clock
    bool senderWasMaster = false;
    // A late joiner's copy of a cached event or buffered call, replayed from the room's
    // cache with its original stamp (not sent live).
    bool replayed = false;
};

struct Player {
    ActorNumber actorNumber = kNoActor;
    std::string nickName;
    std::string userId;  // empty unless the room publishes user ids
    NetTable customProperties;
    bool isLocal = false;
    bool isInactive = false;  // left with the seat kept
};

struct RoomOptions {
    std::uint8_t maxPlayers = 0;  // 0: the server's limit
    bool isOpen = true;
    bool isVisible = true;
    NetTable customRoomProperties;
    std::vector<std::string> customRoomPropertiesForLobby;
    std::vector<std::string> masterOnlyKeys;  // keys only the master client may write
    bool cleanupCacheOnLeave = true;
    bool publishUserId = false;
    bool uniqueNicknames = false;
    std::uint32_t playerTtlMs = 0;     // how long a left player's seat is kept
    std::uint32_t emptyRoomTtlMs = 0;  // how long an empty room is kept
    std::string password;              // kept by the server, never listed or sent
};

struct Room {
    std::string name;
    std::uint8_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    NetTable customProperties;
    std::map<ActorNumber, Player> players;
    ActorNumber masterClientId = kNoActor;
    std::vector<std::string> masterOnlyKeys, lobbyKeys;
    std::size_t playerCount() const {
        std::size_t n = 0;
        for (const auto& [_, p] : players) n += p.isInactive ? 0 : 1;
        return n;
    }
    const Player* player(ActorNumber actor) const {
        auto it = players.find(actor);
        return it == players.end() ? nullptr : &it->second;
    }
};

// One entry of the lobby's room list.
struct RoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    bool removedFromList = false;
    bool hasPassword = false;
    NetTable customProperties;  // only the keys the room lists in the lobby
};

struct LobbyStats {
    int rooms = 0, players = 0, playersInRooms = 0, playersInLobby = 0;
};

struct FriendInfo {
    std::string userId;
    bool isOnline = false;
    bool isInRoom = false;
    std::string room;
};

struct RaiseEventOptions {
    ReceiverGroup receivers = ReceiverGroup::Others;
    std::vector<ActorNumber> targetActors;  // for ReceiverGroup::Actors
    EventCaching caching = EventCaching::DoNotCache;
};

struct EventData {
    std::uint8_t code = 0;
    NetValue payload;
    MessageInfo info;
};

// A networked object as the client knows it.
struct NetObject {
    ViewId viewId = 0;
    std::string templateName;
    Vec3 position;
    Quat rotation;
    NetArray data;                 // instantiation data
    ActorNumber owner = kNoActor;  // kNoActor for room objects, which the master controls
    ActorNumber creator = kNoActor;
    bool roomObject = false;
    std::uint32_t createdAt = 0;  // server time of creation, kept for late joiners
    MessageInfo info;
};

struct StreamEntry {
    ViewId viewId = 0;
    NetArray values;
};

// The entries of one stream send. Entries and their value arrays keep their room from send
// to send, so a steady stream is written without allocating.
class StreamEntries {
  public:
    // A cleared value array for the entry of `viewId`, appended after the others.
    NetArray& add(ViewId viewId) {
        if (used_ == slots_.size()) slots_.emplace_back();
        StreamEntry& e = slots_[used_++];
        e.viewId = viewId;
        e.values.clear();
        return e.values;
    }
    void clear() { used_ = 0; }
    // Drops the entries `drop` names, keeping the order of the others.
    template <class Drop>
    void eraseIf(Drop drop) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < used_; ++k) {
            if (drop(slots_[k])) continue;
            if (kept != k) std::swap(slots_[kept], slots_[k]);
            ++kept;
        }
        used_ = kept;
    }
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    const StreamEntry& operator[](std::size_t k) const { return slots_[k]; }

  private:
    std::vector<StreamEntry> slots_;
    std::size_t used_ = 0;
};

}  // namespace net
