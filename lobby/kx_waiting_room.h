// kx_WaitingRoom: the pre-match room inside the lobby scene. Players pick a team, mark
// themselves ready (event 102), late joiners get the ready list from the master (event
// 103), and the master starts the match with a check-and-set of "WaitingState"; then every
// client loads the room's map, keeping the team it chose. A map scene tells a match that
// came through here by "WaitingState" being Started.
#pragma once

#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_nexo_helper.h"
#include "core/kx_room_listening.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/routine.h"
#include "platform/net/client.h"

// The room property "WaitingState" and a player's readiness in event 102.
enum class WaitingState : int { Waiting = 0, Started = 1 };
enum class WaitingPlayerState : int { NoReady = 0, Ready = 1 };

class kx_WaitingRoom : public kx_NexoHelper,
                       public kx_SceneInstance<kx_WaitingRoom>,
                       private net::ClientListener {
  public:
    std::vector<int> readyPlayers;  // actor numbers of the players marked ready
    bool isLocalReady = false;
    static net::RaiseEventOptions EventsAll();
    float MapMoveDelay = 2.0f;  // seconds the loading panel shows before the map loads

    // [SECTION] operations
    void AutoJoinToTeam();
    void JoinToTeam(Team team);
    void SetLocalPlayerReady();
    void MasterStartTheGame();
    // Unconfirmed: asks; confirmed: leaves the room for the lobby.
    void LeaveRoom(bool confirmed);
    bool isReady(int actor) const;
    // The players of the room that count: active ones, by actor number.
    std::vector<const net::Player*> Players() const;
    int CountInTeam(Team team, int exceptActor = 0) const;
    // True while the map of a started match is being loaded.
    bool isMovingToMap() const { return movingToMap_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    // net::ClientListener
    void onJoinedRoom() override;
    void onLeftRoom() override;
    void onPlayerEnteredRoom(const net::Player& player) override;
    void onPlayerLeftRoom(const net::Player& player) override;
    void onRoomPropertiesUpdate(const net::NetTable& changed, const net::MessageInfo&) override;
    void onPlayerPropertiesUpdate(const net::Player& player, const net::NetTable& changed,
                                  const net::MessageInfo&) override;
    void onMasterClientSwitched(const net::Player& master) override;
    void onRoomStateUpdate(const net::Room&) override;

    // The facade's handlers of events 102 and 103, with the server's stamp.
    void onReadyEvent(const net::NetTable& payload, const net::MessageInfo& info);
    void onInitialSync(const net::NetTable& payload, const net::MessageInfo& info);
    void listenToEvents(bool on);
    bool active() const;
    engine::Routine enter();
    engine::Routine moveToMap();
    void refreshAll();

    kx_RoomListening listening_;
    bool entered_ = false;
    bool listeningToEvents_ = false;
    bool movingToMap_ = false;
};
