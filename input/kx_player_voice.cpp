// Push-to-talk from the touch HUD onto the World's voice client.
#include "input/kx_player_voice.h"

#include "input/kx_touch_helper.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/world.h"

void kx_PlayerVoice::Transmit(bool on) {
    if (voice::VoiceClient* voice = connections::ConnectionProvider::Of(world()).voiceClient())
        voice->setTransmit(on);
}

void kx_PlayerVoice::OnEnable() {
    if (subscribed_) return;
    kx_TouchHelper::OnTransmit += kx_TouchHelper::BoolEvent::Bind<&kx_PlayerVoice::Transmit>(this);
    subscribed_ = true;
}

void kx_PlayerVoice::OnDisable() {
    if (!subscribed_) return;
    kx_TouchHelper::OnTransmit -= kx_TouchHelper::BoolEvent::Bind<&kx_PlayerVoice::Transmit>(this);
    subscribed_ = false;
    Transmit(false);  // a disabled voice never keeps transmitting
}
