// kx_OfflineRoom: in a map scene, starts a single-player room without a server connection
// (when the game data or the scene asks for offline play) with the scene's settings.
#pragma once

#include "core/enums.h"
#include "core/kx_nexo_helper.h"
#include "core/kx_room_listening.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/net/client.h"

class kx_OfflineRoom : public kx_NexoHelper, private net::ClientListener {
  public:
    GameMode gameMode = GameMode::TDM;
    bool forceOffline = false;
    bool withBots = true;
    bool autoTeamSelection = true;
    int maxPlayers = 8;
    int MatchTime = 600;  // seconds
    RoundStyle roundStyle = RoundStyle::OneMacht;
    engine::Handle<engine::GameObject> NexoObject;

    // True while the offline room this behaviour asked for is being started.
    bool isStarting() const { return starting_; }

    void Start() override;
    void OnDisable() override;

  private:
    void onConnectedToMaster() override;
    void onJoinedRoom() override;
    kx_RoomListening listening_;
    bool starting_ = false;
};
