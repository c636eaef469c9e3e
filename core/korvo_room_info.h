// KorvoRoomInfo: a room's match settings read out of its custom properties into one value
// record (the lobby's room creation also fills one to describe the room it asks for).
#pragma once

#include <string>

#include "core/enums.h"
#include "core/kx_game_data.h"
#include "platform/net/client_types.h"

class KorvoRoomInfo {
  public:
    KorvoRoomInfo() = default;
    // Reads every room property of the match settings. A missing int or bool property is
    // logged as an error and reads as 0 / false; a missing string as empty.
    explicit KorvoRoomInfo(const net::Room& room);

    std::string roomName;
    std::string mapName;    // "rCsn"
    std::string sceneName;  // "rLn"
    // The password a room is created with. The room service keeps it and never hands it
    // out, so a record read from a room leaves it empty and takes hasPassword from the
    // private mark the room carries in "rPsw".
    std::string password;
    GameMode gameMode = GameMode::TDM;  // "rGm" parsed by name
    int goal = 0;                       // "rG"
    int time = 0;                       // "rTr", seconds
    int maxPing = 0;                    // "rMp", milliseconds
    net::Room room;                     // the room as it was read
    int maxPlayers = 0;
    bool friendlyFire = false;                   // "rFf"
    bool withBots = false;                       // "rWb"
    bool autoTeamSelection = false;              // "rAt"
    RoundStyle roundStyle = RoundStyle::Rounds;  // "rGpr"
    bool hasPassword = false;                    // "rPsw" holds the private mark

    bool isPrivate() const { return hasPassword || !password.empty(); }
    // The map of the game data whose RealSceneName is sceneName, or none.
    const kx_GameData::SceneInfo* GetMapInfo() const;
};
