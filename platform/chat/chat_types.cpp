// Display forms of chat values and the names of states and causes.
#include "platform/chat/chat_types.h"

namespace chat {

// A list counts only the bytes of its strings, with nothing added for separators or the number of
// entries: {"ab", "cde"} gives 5, and a list of empty strings gives 0 however long it is.
std::size_t ChatValue::byteSize() const {
    if (kind != Kind::TextList) return data.size();
    std::size_t n = 0;
    for (const auto& s : list) n += s.size();
    return n;
}

std::string ChatValue::toDisplayString() const {
    switch (kind) {
        case Kind::Text:
            return data;
        case Kind::Binary:
            return "[" + std::to_string(data.size()) + " bytes]";
        case Kind::TextList: {
            std::string out;
            // The separator goes before each entry except the first, so {"a", "b"} becomes "a, b"
            // and an empty list gives an empty string.
            for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + list[i];
            return out;
        }
    }
    // Reached only when kind holds a number outside the enumerators. The switch has no default, so
    // compilers that warn about unhandled enumerators can point here when a kind is added.
    return data;
}

const char* toString(ChatState state) {
    switch (state) {
        case ChatState::Uninitialized:
            return "Uninitialized";
        case ChatState::Connecting:
            return "Connecting";
        case ChatState::Authenticating:
            return "Authenticating";
        case ChatState::Connected:
            return "Connected";
        case ChatState::Disconnecting:
            return "Disconnecting";
        case ChatState::Disconnected:
            return "Disconnected";
    }
    // Fallback for a number that is no ChatState, so the caller still gets a valid string.
    return "Uninitialized";
}

const char* toString(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "None";
        case DisconnectCause::ClientRequest:
            return "ClientRequest";
        case DisconnectCause::ConnectFailed:
            return "ConnectFailed";
        case DisconnectCause::TimedOut:
            return "TimedOut";
        case DisconnectCause::Refused:
            return "Refused";
        case DisconnectCause::ServerShutdown:
            return "ServerShutdown";
        case DisconnectCause::ProtocolError:
            return "ProtocolError";
    }
    return "None";
}

}  // namespace chat
