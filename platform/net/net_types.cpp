// Readable names of the service's result codes, for logs and client messages.
#include "platform/net/net_types.h"

namespace net {

// Maps a result code to its enumerator's own spelling through one switch, with no allocation and
// no state. Each name is a string literal, so the returned view stays valid for the whole run and
// may be stored or passed on without copying. The switch has no default label, which lets a
// compiler that checks enum switches point out an enumerator added to ErrorCode without a name
// here.
std::string_view errorName(ErrorCode code) {
    switch (code) {
        case ErrorCode::Ok:
            return "Ok";
        case ErrorCode::RoomMissing:
            return "RoomMissing";
        case ErrorCode::RoomFull:
            return "RoomFull";
        case ErrorCode::RoomClosed:
            return "RoomClosed";
        case ErrorCode::RoomExists:
            return "RoomExists";
        case ErrorCode::NoMatchFound:
            return "NoMatchFound";
        case ErrorCode::WrongPassword:
            return "WrongPassword";
        case ErrorCode::NicknameTaken:
            return "NicknameTaken";
        case ErrorCode::AlreadyInRoom:
            return "AlreadyInRoom";
        case ErrorCode::BadRoomOptions:
            return "BadRoomOptions";
        case ErrorCode::SeatMissing:
            return "SeatMissing";
        case ErrorCode::NotInLobby:
            return "NotInLobby";
        case ErrorCode::TooManyTries:
            return "TooManyTries";
        case ErrorCode::RoomElsewhere:
            return "RoomElsewhere";
        case ErrorCode::ExpectedValueMismatch:
            return "ExpectedValueMismatch";
        case ErrorCode::MasterOnly:
            return "MasterOnly";
        case ErrorCode::NotOwnProperties:
            return "NotOwnProperties";
        case ErrorCode::NotInRoom:
            return "NotInRoom";
        case ErrorCode::PropertiesTooLarge:
            return "PropertiesTooLarge";
        case ErrorCode::ProtocolMismatch:
            return "ProtocolMismatch";
        case ErrorCode::UnknownRegion:
            return "UnknownRegion";
        case ErrorCode::BadHello:
            return "BadHello";
        case ErrorCode::TicketRefused:
            return "TicketRefused";
        case ErrorCode::UserIdInUse:
            return "UserIdInUse";
        case ErrorCode::NicknameReserved:
            return "NicknameReserved";
        case ErrorCode::NotAllowed:
            return "NotAllowed";
        case ErrorCode::CacheBytesFull:
            return "CacheBytesFull";
    }
    // Reached by a number that matches no enumerator. ErrorCode has a fixed 16-bit underlying
    // type, so a cast from an integer can hold such a value: 150, for example, matches no case and
    // comes out as "Unknown".
    return "Unknown";
}

}  // namespace net
