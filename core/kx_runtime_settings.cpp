// The settings screen: windows, apply and revert.
#include "core/kx_runtime_settings.h"

#include "core/kx_runtime_settings_profile.h"
#include "core/kx_single_settings_binding.h"
#include "core/kx_single_settings_slider.h"
#include "core/settings_controls.h"

namespace Korvo::Runtime::Settings {

using namespace detail;

// Links the settings screen to the profile held by the game data: it saves and applies that
// profile, makes the controls reload from it, and switches between windows.
kx_RuntimeSettingsProfile* kx_RuntimeSettings::Profile() {
    kx_GameData* data = kx_GameData::Instance();
    return data ? data->RuntimeSettings() : nullptr;
}

void kx_RuntimeSettings::ApplySettings() {
    kx_RuntimeSettingsProfile* profile = Profile();
    if (!profile) return;
    // Saved first, so listeners told of the change already find the new values stored.
    profile->SaveSettings();
    profile->ApplySettings(false, true);
}

void kx_RuntimeSettings::RevertAll() {
    // The true argument includes inactive children, so controls in the hidden windows reload too.
    for (auto* binding : gameObject().GetComponentsInChildren<kx_SingleSettingsBinding>(true))
        binding->LoadAndApply();
    for (auto* slider : gameObject().GetComponentsInChildren<kx_SingleSettingsSlider>(true))
        slider->Load();
}

void kx_RuntimeSettings::OpenWindow(int index) {
    // A bad index, or an empty window list, leaves the current window and title unchanged.
    if (index < 0 || index >= static_cast<int>(windows.size())) return;
    currentWindow = index;
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (engine::GameObject* w = windows[i].get()) w->SetActive(static_cast<int>(i) == index);
    engine::GameObject* shown = windows[static_cast<std::size_t>(index)].get();
    if (engine::ui::Text* title = titleText.get(); title && shown) title->setText(shown->name());
}

}  // namespace Korvo::Runtime::Settings
