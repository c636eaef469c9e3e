// The frame-rate choice of the settings screen.
#include "core/kx_frame_rate_manager.h"

#include "core/kx_runtime_settings_profile.h"
#include "core/properties_keys.h"
#include "core/settings_controls.h"
#include "platform/engine/prefs.h"
#include "platform/engine/world.h"

namespace Korvo::Runtime::Settings {

using namespace detail;

// Fills a dropdown with the profile's refresh rates, applies the stored choice to the world and
// saves later changes. What is stored and passed around is an index into RefreshRates, not a rate.
// Start defers the setup through afterGameData and registers the listener last; OnDestroy removes
// it from the dropdown that list() finds, either the assigned one or one on the same object.
engine::ui::Dropdown* kx_FrameRateManager::list() {
    if (engine::ui::Dropdown* d = dropdown.get()) return d;
    return GetComponent<engine::ui::Dropdown>();
}

void kx_FrameRateManager::Start() {
    StartCoroutine(afterGameData([this] {
        kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
        engine::ui::Dropdown* d = list();
        if (!profile || !d) return;
        std::vector<std::string> names;
        // One name per rate in the same order keeps the dropdown's index valid for RefreshRates:
        // 30, 60, 0 shows as "30", "60", "UNLIMITED".
        for (int rate : profile->RefreshRates)
            names.push_back(rate == 0 ? "UNLIMITED" : std::to_string(rate));
        d->ClearOptions();
        d->AddOptions(names);
        const int stored = engine::PlayerPrefs::GetInt(PropertiesKeys::FrameRateOption,
                                                       profile->GetSettingOf<int>("Frame Rate", 0));
        // Set silently and before the listener exists, so loading the choice does not save it
        // again.
        d->SetValueWithoutNotify(stored);
        setTarget(d->value());
        listener_ = d->onValueChanged.AddListener([this](int choice) { OnChange(choice); });
    }));
}

void kx_FrameRateManager::OnDestroy() {
    if (engine::ui::Dropdown* d = list()) d->onValueChanged.RemoveListener(listener_);
}

void kx_FrameRateManager::OnChange(int choice) {
    // Saved only once setTarget has accepted it, so an index outside the list is not stored.
    if (setTarget(choice)) engine::PlayerPrefs::SetInt(PropertiesKeys::FrameRateOption, choice);
}

bool kx_FrameRateManager::setTarget(int choice) {
    kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
    // The negative test has to come before the cast to size_t below, which would turn -1 into a
    // huge index.
    if (!profile || choice < 0 || choice >= static_cast<int>(profile->RefreshRates.size()))
        return false;
    world().targetFrameRate = profile->RefreshRates[static_cast<std::size_t>(choice)];
    return true;
}

}  // namespace Korvo::Runtime::Settings
