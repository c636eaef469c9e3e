// kx_NexoCallbacks: turns the room service's in-room callbacks into static events any
// class can subscribe to (one list per world). Property changes keep the server's stamp,
// so a subscriber can check who wrote them (the master, or the player itself).
#pragma once

#include "core/kx_event_list.h"
#include "core/kx_nexo_helper.h"
#include "platform/net/client.h"
#include "platform/net/views/network_service.h"

class kx_NexoCallbacks : public kx_NexoHelper, private net::ClientListener {
  public:
    static kx_WorldEvent<const net::Player&, const net::NetTable&, const net::MessageInfo&>
        PlayerPropertiesUpdate;
    static kx_WorldEvent<const net::Player&> PlayerLeftRoom;
    static kx_WorldEvent<const net::Player&> PlayerEnteredRoom;
    static kx_WorldEvent<const net::NetTable&, const net::MessageInfo&> RoomPropertiesUpdate;
    static kx_WorldEvent<> LeftRoom;
    static kx_WorldEvent<> JoinRoom;
    static kx_WorldEvent<const net::Player&> MasterClientSwitched;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void onPlayerPropertiesUpdate(const net::Player& p, const net::NetTable& changed,
                                  const net::MessageInfo& info) override {
        PlayerPropertiesUpdate.Invoke(p, changed, info);
    }
    void onPlayerLeftRoom(const net::Player& p) override { PlayerLeftRoom.Invoke(p); }
    void onPlayerEnteredRoom(const net::Player& p) override { PlayerEnteredRoom.Invoke(p); }
    void onRoomPropertiesUpdate(const net::NetTable& changed,
                                const net::MessageInfo& info) override {
        RoomPropertiesUpdate.Invoke(changed, info);
    }
    void onLeftRoom() override { LeftRoom.Invoke(); }
    void onJoinedRoom() override { JoinRoom.Invoke(); }
    void onMasterClientSwitched(const net::Player& p) override { MasterClientSwitched.Invoke(p); }

    net::NetworkService* listeningTo_ = nullptr;
};
