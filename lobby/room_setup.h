// What a room the lobby makes carries: the eleven match-setting properties in the order the
// lobby lists them, the keys only the master client may write, and the room options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/korvo_room_info.h"
#include "platform/net/client_types.h"

namespace kx_RoomSetup {

// "rPsw" never holds a password: the room service keeps that. It holds this mark for a
// private room and "" for an open one.
inline constexpr std::string_view PrivateMark = "*";

// "rTr", "rGm", "rLn", "rGpr", "rAt", "rCsn", "rG", "rFf", "rMp", "rPsw", "rWb".
const std::vector<std::string>& LobbyKeys();
// The settings keys, "WaitingState", "rTs" and "RoomTime".
const std::vector<std::string>& MasterOnlyKeys();
// The eleven properties of a room description.
net::NetTable Properties(const KorvoRoomInfo& room);
// The options a room is created with: size, visible and open, cached events removed with
// their sender, no time to live when empty, unique nicknames, the password kept by the
// service, the settings keys master-only.
net::RoomOptions Options(const KorvoRoomInfo& room, bool publishUserId);

}  // namespace kx_RoomSetup
