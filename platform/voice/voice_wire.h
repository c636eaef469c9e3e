// The voice channel's messages (PROTOCOL.md): control messages as msgpack arrays, voice
// frames as a one-byte tag and raw bytes so relaying them costs no decoding.
// Internal to the voice library.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voice::wire {

enum class Op : std::uint8_t {
    Join = 1,
    Leave = 2,
    Transmit = 3,
    Ping = 4,
    Joined = 101,
    MemberJoined = 102,
    MemberLeft = 103,
    Speaking = 104,
    Refused = 109,
};

// Frame tags. Both are msgpack negative fixints, which no control message starts with.
inline constexpr std::uint8_t kFrameFromClient = 0xF0;
inline constexpr std::uint8_t kFrameToClient = 0xF1;  // then a big-endian u16 member id

struct Member {
    std::uint16_t id = 0;
    std::string userId;
    bool transmitting = false;
};

struct Control {
    Op op = Op::Ping;
    std::string userId;           // Join: claimed; Joined: accepted; MemberJoined
    std::string room;             // Join; Joined
    std::string ticket;           // Join
    std::string reason;           // Refused
    std::uint16_t member = 0;     // Joined: own id; MemberJoined, MemberLeft, Speaking
    bool flag = false;            // Transmit, Speaking: on
    std::int32_t refusedOp = 0;   // Refused
    std::vector<Member> members;  // Joined: everybody already there
};

void encode(const Control& c, std::vector<std::uint8_t>& out);
bool decode(std::span<const std::uint8_t> bytes, Control& c);

}  // namespace voice::wire
