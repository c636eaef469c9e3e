// Refusal texts of the room service's create and join answers.
#include "lobby/lobby_texts.h"

// Maps the room service's refusal code to the text the lobby shows for it. A code without a text
// of its own gives an empty view, and the other views point at constant literals that outlive any
// caller.
std::string_view JoinRefusalText(net::ErrorCode code) {
    switch (code) {
        case net::ErrorCode::RoomFull:
            return kx_LobbyTexts::RoomFull;
        case net::ErrorCode::RoomClosed:
            return kx_LobbyTexts::RoomClosed;
        case net::ErrorCode::RoomMissing:
            return kx_LobbyTexts::RoomMissing;
        case net::ErrorCode::RoomExists:
            return kx_LobbyTexts::RoomExists;
        case net::ErrorCode::WrongPassword:
            return kx_LobbyTexts::WrongRoomPassword;
        case net::ErrorCode::NicknameTaken:
            return kx_LobbyTexts::NicknameTaken;
        default:
            return {};
    }
}
