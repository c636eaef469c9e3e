// The options screen: music and sound switched off by their toggles, and the way back to
// the lobby.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/toggle.h"
#include "slots/scene_singleton.h"

namespace Korvo::Slots {

class UISGOption : public engine::Behaviour, public SceneSingleton<UISGOption> {
  public:
    bool visible = false;
    engine::Handle<engine::GameObject> window;
    engine::Handle<engine::ui::Toggle> musicToggle, soundToggle;  // on: silenced
    engine::Handle<engine::ui::Button> menuButton, closeButton;

    void Open();
    void Close();
    // A toggle that is on silences its channel.
    void OnMusicToggle(bool on);
    void OnSoundToggle(bool on);
    void OnButtonMenu();

    void Awake() override;
};

}  // namespace Korvo::Slots
