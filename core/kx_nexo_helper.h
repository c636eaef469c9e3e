// The base of every game behaviour and of the networked ones: the engine behaviour plus
// shortcuts to the object's network view, the room, the local player and teams.
#pragma once

#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/behaviour.h"
#include "platform/net/client_types.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
namespace net {
class NetworkView;
}

class kx_NexoHelper : public engine::Behaviour {
  public:
    // [SECTION] room and player helpers (network layer)
    GameMode mGameMode = GameMode::FFA;          // cached by GetGameMode
    std::vector<const net::Player*> PlayerList;  // scratch of GetPlayersInTeam
    bool GameModeDownloaded = false;             // mGameMode holds the room's mode

    // This object's network view (on the object or a parent), or none.
    net::NetworkView* nexoView() const;
    // The local player's "Team" (empty when unset).
    std::string myTeam() const;
    // That player's "Team"; empty when not connected or unset.
    std::string GetTeam(const net::Player* player) const;
    // Team1 / Team2 from the "Team" string, All for anything else (not connected too).
    Team GetTeamEnum(const net::Player* player) const;
    // The room's "rGm", cached after the first successful read; FFA outside a room.
    GameMode GetGameMode();
    GameMode GetGameModeUpdated() const;
    bool isOneTeamMode();
    bool isOneTeamModeUpdate() const;
    bool isRoomReady() const;
    bool isConnected() const;
    // This object's view belongs to the local client.
    bool isMine() const;
    // The local nick name, "None" when not connected.
    std::string LocalName() const;
    engine::GameObject* FindPlayerRoot(int viewID) const;
    net::NetworkView* FindPlayerView(int viewID) const;
    net::NetworkView* GetNexoView(engine::GameObject* object) const;
    // The scene object named after the player's nick name (player objects carry it).
    engine::GameObject* FindNexoPlayer(const net::Player& player) const;
    // The room's players whose "Team" equals `teamName` (kept in PlayerList).
    std::vector<const net::Player*>& GetPlayersInTeam(const std::string& teamName);
    const net::Room* CurrentRoom() const;
    const net::Player* LocalPlayer() const;
    engine::Transform& Root() const;
    engine::Transform* Parent() const;

  protected:
    kx_NexoHelper() = default;
};
