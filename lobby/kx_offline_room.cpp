// Starting the offline room of a map scene.
#include "lobby/kx_offline_room.h"

#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "lobby/room_setup.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/log.h"
#include "platform/net/views/network_service.h"

// Brings up an offline room in two steps. Start() checks that offline play is asked for and that
// the client is free, then switches it to offline mode; the connected callback that follows builds
// the room from this object's settings and creates it. starting_ links the steps and is cleared on
// joining.
void kx_OfflineRoom::Start() {
    listening_.start(*this);
    const kx_GameData* data = kx_GameData::Instance();
    if (!forceOffline && !(data && data->offlineMode)) return;
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c) c = &connections::ConnectionProvider::Of(world()).room({});
    if (c->inRoom()) return;
    // A client already in offline mode passes this test; only a real connection blocks the start.
    if (c->isConnected() && !c->offlineMode()) {
        engine::Log::Error("Can't start OFFLINE mode while connected!");
        return;
    }
    // Set before the mode switch, because onConnectedToMaster ignores the event while this is
    // false.
    starting_ = true;
    c->setNickname("Offline Player");
    c->setOfflineMode(true);
}

void kx_OfflineRoom::OnDisable() { listening_.stop(); }

void kx_OfflineRoom::onConnectedToMaster() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!starting_ || !c || !c->offlineMode() || c->inRoom()) return;
    engine::Log::Info("Offline Connected to Master");
    const kx_GameData* data = kx_GameData::Instance();
    KorvoRoomInfo room;
    room.roomName = "Offline Room";
    room.time = MatchTime;
    room.gameMode = gameMode;
    if (data && !data->AllScenes.empty()) {
        room.sceneName = data->AllScenes.front().RealSceneName;
        room.mapName = data->AllScenes.front().ShowName;
    }
    room.roundStyle = roundStyle;
    room.autoTeamSelection = autoTeamSelection;
    room.goal = 100;
    room.friendlyFire = false;
    room.maxPing = 1000;
    room.withBots = withBots;
    room.maxPlayers = maxPlayers;
    net::RoomOptions options = kx_RoomSetup::Options(room, true);
    // These two changes override what Options() filled in, so they have to come after that call.
    options.uniqueNicknames = false;
    options.masterOnlyKeys.clear();
    c->createRoom(room.roomName, options);
}

void kx_OfflineRoom::onJoinedRoom() { starting_ = false; }
