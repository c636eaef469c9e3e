// The lobby's own user-facing texts (the shared ones are in kx_GameTexts) and the reasons
// shown when the room service refuses a create or a join.
#pragma once

#include <string_view>

#include "platform/net/net_types.h"

struct kx_LobbyTexts {
    static constexpr std::string_view ConnectingToServer = "Connecting to Drovane server";
    static constexpr std::string_view WrongRoomPassword = "Wrong room password";
    static constexpr std::string_view RoomFull = "THIS ROOM IS FULL.";
    static constexpr std::string_view MaxRoomPing = "YOUR PING IS TOO HIGH TO JOIN THIS ROOM.";
    static constexpr std::string_view RoomClosed = "THIS ROOM IS CLOSED.";
    static constexpr std::string_view RoomMissing = "THIS ROOM DOES NOT EXIST ANYMORE.";
    static constexpr std::string_view RoomExists = "A ROOM WITH THIS NAME ALREADY EXISTS.";
    static constexpr std::string_view NicknameTaken =
        "A PLAYER WITH YOUR NAME IS ALREADY IN THIS ROOM.";
    static constexpr std::string_view JoinRefused = "COULD NOT JOIN THE ROOM: {0}";

    // Why the create button cannot be used.
    static constexpr std::string_view NoGameModes = "NO GAME MODE IS ENABLED.";
    static constexpr std::string_view NoMapsForMode = "NO MAP OFFERS THIS GAME MODE.";
    static constexpr std::string_view NoRoomSizes = "THIS GAME MODE HAS NO ROOM SIZES.";
    static constexpr std::string_view NoTimeLimits = "THIS GAME MODE HAS NO TIME LIMITS.";

    // Waiting room.
    static constexpr std::string_view Ready = "READY";
    static constexpr std::string_view Cancel = "CANCEL";
    static constexpr std::string_view PlayerCount = "{0} PLAYERS ({1} MAX)";
    static constexpr std::string_view PlayerCountRequired = "{0} OF {2} PLAYERS ({1} MAX)";
    static constexpr std::string_view Bots = "BOTS: {0}";
    static constexpr std::string_view FriendlyFire = "FRIENDLY FIRE: {0}";
    static constexpr std::string_view On = "ON";
    static constexpr std::string_view Off = "OFF";
    static constexpr std::string_view SettingsPlayers = " Players";
    static constexpr std::string_view SettingsMinutes = "{0} Minutes";

    // What is shown for a room-list field that is missing or malformed.
    static constexpr std::string_view Unknown = "?";
};

// The text shown for a refused create or join, by the service's code.
std::string_view JoinRefusalText(net::ErrorCode code);
