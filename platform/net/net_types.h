// Small value types and enumerations shared by the room service's server core, its
// client and its wire protocol (actor numbers, view ids, receivers, error codes).
#pragma once

#include <cstdint>
#include <string_view>

namespace net {

using ActorNumber = std::int32_t;  // 1, 2, 3 ... within a room; 0 = none (the room itself)
using ViewId = std::int32_t;       // owner's actor * kViewIdsPerActor + n

inline constexpr ActorNumber kNoActor = 0;
inline constexpr ViewId kViewIdsPerActor = 1000;

// Plain vector and rotation so the service stays free of the engine.
struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(const Quat&, const Quat&) = default;
};

// A reference to a player of the current room, carried by actor number.
struct PlayerRef {
    ActorNumber actor = kNoActor;
    friend bool operator==(const PlayerRef&, const PlayerRef&) = default;
};

// Who receives a raised event.
enum class ReceiverGroup : std::uint8_t { Others = 0, All = 1, MasterClient = 2, Actors = 3 };

// What the server does with a raised event in the room's cache for late joiners.
enum class EventCaching : std::uint8_t {
    DoNotCache = 0,
    AddToRoomCache = 1,        // removed when the sender leaves (when the room cleans up)
    AddToRoomCacheGlobal = 2,  // owned by the room: outlives its sender
    RemoveFromRoomCache = 3,   // removes the sender's cached events of this code (0: any code)
};

// Who runs a remote procedure call. "All" runs on the sender at once; "ViaServer" sends
// the sender's copy through the server so it runs in the same order as everybody else's.
enum class RpcTarget : std::uint8_t {
    All = 0,
    Others = 1,
    MasterClient = 2,
    Player = 3,
    AllBuffered = 4,
    OthersBuffered = 5,
    AllViaServer = 6,
    AllBufferedViaServer = 7,
};

inline constexpr bool isBuffered(RpcTarget t) {
    return t == RpcTarget::AllBuffered || t == RpcTarget::OthersBuffered ||
           t == RpcTarget::AllBufferedViaServer;
}

// Result codes of the service, grouped by who caused them: 1xx joins, 2xx property
// writes, 3xx connection, 4xx other refused operations.
enum class ErrorCode : std::int16_t {
    Ok = 0,
    RoomMissing = 101,
    RoomFull = 102,
    RoomClosed = 103,
    RoomExists = 104,
    NoMatchFound = 105,
    WrongPassword = 106,
    NicknameTaken = 107,
    AlreadyInRoom = 108,
    BadRoomOptions = 109,
    SeatMissing = 110,  // rejoin of a seat that expired or never existed
    NotInLobby = 111,
    TooManyTries = 112,   // wrong passwords: this connection must wait before the next try
    RoomElsewhere = 113,  // the room is (or is to be made) on another node: JoinFailed names it
    ExpectedValueMismatch = 201,
    MasterOnly = 202,
    NotOwnProperties = 203,
    NotInRoom = 204,
    PropertiesTooLarge = 205,  // more keys or bytes than the server keeps for a room or player
    ProtocolMismatch = 301,
    UnknownRegion = 302,
    BadHello = 303,
    TicketRefused = 304,     // the room ticket is malformed, forged, expired or someone else's
    UserIdInUse = 305,       // another connection holds this user id
    NicknameReserved = 306,  // a staff name, without a staff room ticket
    NotAllowed = 401,
    CacheBytesFull = 402,  // the room's or the server's cache for late joiners holds no more bytes
};

std::string_view errorName(ErrorCode code);

// Server time is milliseconds on a 32-bit clock that wraps; compare through this.
inline std::int32_t serverTimeDiff(std::uint32_t later, std::uint32_t earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

}  // namespace net
