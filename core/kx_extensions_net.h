// The room and player property accessors of kx_Extensions: teams, kill, death and score
// counters, team scores, the room's mode and settings, and the name with its role prefix.
// kx_Extensions derives from this class, so they read as kx_Extensions::GetKills(...).
#pragma once

#include <string>
#include <vector>

#include "core/enums.h"
#include "core/korvo_room_info.h"
#include "platform/net/client_types.h"

class kx_ExtensionsNet {
  public:
    kx_ExtensionsNet() = delete;

    // "Team" parsed (Team1, Team2, All); None when missing, unknown, or no player.
    static Team GetPlayerTeam(const net::Player* player);
    // Writes the team's name; only the local player's properties can be written.
    static void SetPlayerTeam(const net::Player* player, Team team);
    static int GetKills(const net::Player* player);
    static int GetDeaths(const net::Player* player);
    static int GetPlayerScore(const net::Player* player);
    // Read the local copy, add n, write the sum (the player's own client is the only writer).
    static void PostKill(const net::Player* player, int n);
    static void PostDeaths(const net::Player* player, int n);
    static void PostScore(const net::Player* player, int n);
    // "rTs1" / "rTs2"; 0 when missing or for another team.
    static int GetRoomScore(const net::Room* room, Team team);
    // Team1 / Team2: writes the current score + n; other teams do nothing.
    static void SetTeamScore(const net::Room* room, Team team, int n);
    static bool isTeamMate(const net::Player* player);
    // The room's players in `team`; `players` is not consulted.
    static std::vector<const net::Player*> GetPlayersInTeam(
        const std::vector<const net::Player*>& players, Team team);
    static GameMode GetGameMode(const net::Room* room);
    static KorvoRoomInfo GetRoomInfo(const net::Room& room);
    // "<b>{1}</b> {0}" with the nick name and "UserRole" when the player has one.
    static std::string NickNameAndRole(const net::Player* player);
};
