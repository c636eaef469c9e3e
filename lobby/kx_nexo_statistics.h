// kx_NexoStatistics: the lobby's panel of what the room service counts (rooms, players,
// players in rooms, players in the lobby) and the local ping. A refresh first flickers
// random numbers for a moment, then shows the real ones.
#pragma once

#include "core/kx_nexo_helper.h"
#include "core/kx_room_listening.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/net/client.h"

class kx_NexoStatistics : public kx_NexoHelper, private net::ClientListener {
  public:
    float RandomTime = 1.0f;  // seconds of random numbers before the real ones
    float UpdateEach = 5.0f;  // refresh period, seconds
    engine::Handle<engine::GameObject> RootUI;
    engine::Handle<engine::ui::Text> AllRoomText, AllPlayerText, AllPlayerInRoomText,
        AllPlayerInLobbyText, PingText;
    engine::Handle<engine::ui::Image> PingImage;
    float GetTime = 0.0f;
    int AllRooms = 0, AllPlayers = 0, AllPlayerInRoom = 0, AllPlayerInLobby = 0;
    bool Started = false;

    void Refresh();
    // The ping image's fill for a ping in milliseconds: 1 at 0 ms, down to 0 at 500 ms.
    static float PingFill(int pingMs);
    static engine::Color PingColor(int pingMs);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void onConnectedToMaster() override;
    void onDisconnected(net::DisconnectCause, const std::string&) override;
    engine::Routine counters();
    void show();
    kx_RoomListening listening_;
    engine::RoutineId routine_;
};
