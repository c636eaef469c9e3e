// Joining and leaving the room's voice channel with the room.
#include "lobby/kx_room_voice.h"

#include "core/kx_game_data.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"

// Ties a voice client to the network room through callbacks. Ensure() finds or makes the one
// behaviour of a World; while enabled it listens to the room client, enters the voice room on
// joining and leaves it on leaving. A disconnect closes the voice client altogether, so a later
// join has to make a new one.
kx_RoomVoice& kx_RoomVoice::Ensure(engine::World& world) {
    engine::World::Scope scope(world);
    if (auto* existing = world.findObjectOfType<kx_RoomVoice>(true)) return *existing;
    engine::GameObject& go = engine::GameObject::Create(world, "RoomVoice");
    world.dontDestroyOnLoad(go);
    return go.AddComponent<kx_RoomVoice>();
}

voice::VoiceClient* kx_RoomVoice::client() const {
    return connections::ConnectionProvider::Of(world()).voiceClient();
}

void kx_RoomVoice::OnEnable() { listening_.start(*this); }

void kx_RoomVoice::OnDisable() { listening_.stop(); }

void kx_RoomVoice::onJoinedRoom() {
    const net::Client* room = listening_.client();
    // An offline room gets no voice channel.
    if (!room || !room->room() || room->offlineMode()) return;
    const kx_GameData* data = kx_GameData::Instance();
    const bool use = data && data->UseVoiceChat;
    voice::VoiceClient* v = client();
    // With voice chat off, no client is made just to stay silent. One that already exists is still
    // told of the new room, with use as false.
    if (!v && !use) return;
    if (!v) v = &connections::ConnectionProvider::Of(world()).voice(*this, room->userId());
    v->enterRoom(room->room()->name, use);
}

void kx_RoomVoice::onLeftRoom() {
    // Uses an existing client only; leaving never creates one.
    if (voice::VoiceClient* v = client()) v->leaveRoom();
}

void kx_RoomVoice::onDisconnected(net::DisconnectCause, const std::string&) {
    // The next connection may carry another ticket or name: the voice client is made anew.
    connections::ConnectionProvider::Of(world()).closeVoice();
}

void kx_RoomVoice::onJoined(const std::string& room) {
    engine::Log::Info("Voice channel of room '" + room + "' joined");
}

void kx_RoomVoice::onRefused(const std::string& reason) {
    engine::Log::Warning("The voice channel refused: " + reason);
}
