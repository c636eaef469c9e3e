// kx_RoomVoice: the room's voice channel follows the room. Entering a room joins its voice
// channel when the game data's UseVoiceChat is on; leaving the room leaves it. One per World
// on an object that survives scene loads, so the channel stays through the move from the
// waiting room to the map. Push-to-talk (setTransmit) belongs to the controls.
#pragma once

#include <string>

#include "core/kx_room_listening.h"
#include "platform/engine/behaviour.h"
#include "platform/net/client.h"
#include "platform/voice/voice_client.h"

namespace engine {
class World;
}
class kx_RoomVoice : public engine::Behaviour,
                     private net::ClientListener,
                     private voice::VoiceListener {
  public:
    // The World's one, made on first use on a persistent object "RoomVoice".
    static kx_RoomVoice& Ensure(engine::World& world);
    // The voice client of the World's connections, or none before the first room.
    voice::VoiceClient* client() const;

    void OnEnable() override;
    void OnDisable() override;

  private:
    // net::ClientListener
    void onJoinedRoom() override;
    void onLeftRoom() override;
    void onDisconnected(net::DisconnectCause, const std::string&) override;
    // voice::VoiceListener
    void onJoined(const std::string& room) override;
    void onRefused(const std::string& reason) override;

    kx_RoomListening listening_;
};
