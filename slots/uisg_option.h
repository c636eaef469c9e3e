// The options screen: music and sound switched off by their toggles, and the way back to
// the lobby.
#pragma once

#include "platform/engine/behaviour.h"
#include "slots/scene_singleton.h"

namespace Korvo::Slots {

class UISGOption : public engine::Behaviour, public SceneSingleton<UISGOption> {
  public:
    bool visible = false;
    bool musicOff = false;
    bool soundOff = false;

    void Open();
    void Close();
    // A toggle that is on silences its channel.
    void OnMusicToggle(bool on);
    void OnSoundToggle(bool on);
    void OnButtonMenu();

    void Awake() override { claim(*this); }
};

}  // namespace Korvo::Slots
