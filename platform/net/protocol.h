// The room service's wire protocol: its version and the message types. Every message is
// one msgpack array whose first element is its MsgType; PROTOCOL.md lists every field.
#pragma once

#include <cstdint>

namespace net {

// Bump on any change a peer of the previous version would misread. Hello carries it as
// its second element in every version, so a mismatch is always recognised and refused.
inline constexpr std::uint32_t kProtocolVersion = 1;

enum class MsgType : std::uint8_t {
    // client -> server
    Hello = 1,
    JoinLobby = 2,
    LeaveLobby = 3,
    CreateRoom = 4,
    JoinRoom = 5,
    JoinRandom = 6,
    LeaveRoom = 7,
    SetRoomProps = 8,
    SetPlayerProps = 9,
    SetRoomState = 10,
    SetMaster = 11,
    Kick = 12,
    RaiseEvent = 13,
    Instantiate = 14,
    Destroy = 15,
    Rpc = 16,
    RemoveRpcs = 17,
    Stream = 18,
    FindFriends = 19,
    Ping = 20,
    SetNickname = 21,

    // server -> client
    Welcome = 64,
    Refused = 65,
    LobbyJoined = 66,
    LobbyLeft = 67,
    RoomList = 68,
    LobbyStats = 69,
    JoinedRoom = 70,
    JoinFailed = 71,
    PlayerJoined = 72,
    PlayerLeft = 73,
    MasterChanged = 74,
    RoomProps = 75,
    PlayerProps = 76,
    RoomState = 77,
    WriteRefused = 78,
    EventMsg = 79,
    Instantiated = 80,
    Destroyed = 81,
    RpcMsg = 82,
    StreamMsg = 83,
    Kicked = 84,
    LeftRoom = 85,
    FriendList = 86,
    Pong = 87,
    OpRefused = 88,
};

// Which request a JoinedRoom or JoinFailed answers.
enum class JoinOp : std::uint8_t { Create = 1, Join = 2, Random = 3, Rejoin = 4 };

}  // namespace net
