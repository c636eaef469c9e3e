// A slider of the settings screen bound to a float setting, with its value shown as text.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"

namespace Korvo::Runtime::Settings {

class kx_SingleSettingsSlider : public engine::Behaviour {
  public:
    std::string SettingKeyName;
    std::string valueFormat = "{0}";
    float displayMultiplier = 1.0f;
    engine::Handle<engine::ui::Slider> slider;
    engine::Handle<engine::ui::Text> valueText;
    float currentValue = 0.0f;

    // Reads the setting into the slider without storing it again.
    void Load();
    // A change of the slider: shown and stored (never applied by the slider itself).
    void OnValueChange(float value);

    void Start() override;
    void OnDestroy() override;

  private:
    void showValue();
    engine::ui::ListenerId listener_;
};

}  // namespace Korvo::Runtime::Settings
