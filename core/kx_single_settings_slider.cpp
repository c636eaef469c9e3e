// Sliders of the settings screen.
#include "core/kx_single_settings_slider.h"

#include "core/kx_runtime_settings_profile.h"
#include "core/settings_controls.h"
#include "platform/engine/format.h"

namespace Korvo::Runtime::Settings {

using namespace detail;

// Moves a float between a slider, its text and the profile. The listener is attached first and the
// stored value loaded once the game data is ready; user changes then come back through the
// listener, which shows and stores them. Loading sets the slider without notification, so the two
// directions do not feed each other.
void kx_SingleSettingsSlider::Start() {
    if (engine::ui::Slider* s = slider.get())
        listener_ = s->onValueChanged.AddListener([this](float v) { OnValueChange(v); });
    StartCoroutine(afterGameData([this] { Load(); }));
}

void kx_SingleSettingsSlider::OnDestroy() {
    if (engine::ui::Slider* s = slider.get()) s->onValueChanged.RemoveListener(listener_);
}

void kx_SingleSettingsSlider::Load() {
    kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
    engine::ui::Slider* s = slider.get();
    if (!profile || !s || SettingKeyName.empty()) return;
    s->SetValueWithoutNotify(profile->GetSettingOf<float>(SettingKeyName, s->value()));
    // Read back from the slider, so the text shows what the control actually holds.
    currentValue = s->value();
    showValue();
}

void kx_SingleSettingsSlider::OnValueChange(float value) {
    currentValue = value;
    showValue();
    kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
    if (profile && !SettingKeyName.empty())
        profile->SetSettingOf(SettingKeyName, value, autoSave(*this));
}

void kx_SingleSettingsSlider::showValue() {
    // The multiplier affects the text alone; currentValue stays in the setting's own unit.
    if (engine::ui::Text* text = valueText.get())
        text->setText(engine::Format(valueFormat, currentValue * displayMultiplier));
}

}  // namespace Korvo::Runtime::Settings
