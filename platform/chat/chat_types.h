// Values and states shared by the chat service's client and server: a message body,
// connection states, why a connection ended, and the online status numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chat {

// One message or status message: text, opaque bytes, or a list of texts.
struct ChatValue {
    enum class Kind : std::uint8_t { Text, Binary, TextList } kind = Kind::Text;
    std::string data;               // Text and Binary
    std::vector<std::string> list;  // TextList

    static ChatValue text(std::string s) { return {Kind::Text, std::move(s), {}}; }
    static ChatValue binary(std::vector<std::uint8_t> bytes) {
        return {Kind::Binary, std::string(bytes.begin(), bytes.end()), {}};
    }
    static ChatValue textList(std::vector<std::string> l) {
        return {Kind::TextList, {}, std::move(l)};
    }

    bool isBinary() const { return kind == Kind::Binary; }
    // Bytes the value occupies, as the service's message length limit counts them.
    std::size_t byteSize() const;
    // How a channel shows it: the text, the texts joined by ", ", or "[N bytes]".
    std::string toDisplayString() const;
    bool operator==(const ChatValue&) const = default;
};

enum class ChatState : std::uint8_t {
    Uninitialized,
    Connecting,      // the transport is opening
    Authenticating,  // the hello is sent, the service has not answered
    Connected,
    Disconnecting,
    Disconnected,
};

// Why the client is (or will be) disconnected.
enum class DisconnectCause : std::uint8_t {
    None,
    ClientRequest,  // the game asked for it
    ConnectFailed,  // the transport never opened
    TimedOut,
    Refused,  // the service did not accept this user (bad ticket, id in use ...)
    ServerShutdown,
    ProtocolError,
};

enum class DebugLevel : std::uint8_t { Error, Warning, Info };

// Online status numbers; a user may set any of 0 to 6.
namespace status {
inline constexpr int kOffline = 0;
inline constexpr int kInvisible = 1;
inline constexpr int kOnline = 2;
inline constexpr int kAway = 3;
inline constexpr int kDoNotDisturb = 4;
inline constexpr int kLookingForGroup = 5;
inline constexpr int kPlaying = 6;
}  // namespace status

const char* toString(ChatState state);
const char* toString(DisconnectCause cause);

}  // namespace chat
