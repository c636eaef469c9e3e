// kx_PlayerVoice: the local player's side of the room's voice channel: transmits while the
// push-to-talk control says so. Joining and leaving the channel follow the room elsewhere.
#pragma once

#include "platform/engine/behaviour.h"

class kx_PlayerVoice : public engine::Behaviour {
  public:
    // Transmit on or off on the World's voice client, when it has one.
    void Transmit(bool on);

    void OnEnable() override;
    void OnDisable() override;

  private:
    bool subscribed_ = false;
};
