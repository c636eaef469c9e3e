// The settings screen: its windows, whether a change is stored at once and applied at
// once, and the buttons that apply the profile or revert every control to it.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/text.h"

namespace Korvo::Runtime::Settings {

class kx_RuntimeSettingsProfile;

class kx_RuntimeSettings : public engine::Behaviour {
  public:
    int defaultWindow = 0;
    std::vector<engine::Handle<engine::GameObject>> windows;
    bool autoSaveSettings = true;
    bool applySettingsOnChange = false;
    engine::Handle<engine::ui::Text> titleText;
    int currentWindow = -1;

    // Saves the profile and applies it, telling every listener the settings changed.
    void ApplySettings();
    // Every option selector and slider below this screen reads the profile again.
    void RevertAll();
    // Shows one window and hides the others; the title shows its name.
    void OpenWindow(int index);

    // The live profile of the game data, none when it has none.
    static kx_RuntimeSettingsProfile* Profile();

    void Start() override { OpenWindow(defaultWindow); }
};

}  // namespace Korvo::Runtime::Settings
