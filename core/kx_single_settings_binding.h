// An option selector of the settings screen: steps through named options (Disable/Enable,
// or quality levels) and stores the chosen index in its setting.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_event.h"

namespace Korvo::Runtime::Settings {

class kx_SingleSettingsBinding : public engine::Behaviour {
  public:
    std::string SettingKeyName;
    std::vector<std::string> optionsNames = {"Disable", "Enable"};
    bool autoUpperCase = true;
    engine::ui::UiEvent<int> onChange;
    int currentOption = 0;
    engine::Handle<engine::ui::Text> optionText;

    // Reads the setting (a bool as 0 or 1, an int as itself), shows it and applies it.
    void LoadAndApply();
    // Next option, wrapping to the first; previous, wrapping to the last.
    void ChangeOption(bool forward);
    bool CurrentSelectionAsBool() const { return currentOption == 1; }

    void Start() override;

  private:
    void show();
    void apply();
};

}  // namespace Korvo::Runtime::Settings
