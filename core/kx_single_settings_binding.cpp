// Option selectors of the settings screen.
#include "core/kx_single_settings_binding.h"

#include <cctype>

#include "core/kx_runtime_settings_profile.h"
#include "core/settings_controls.h"
#include "platform/engine/log.h"

namespace Korvo::Runtime::Settings {

using namespace detail;

namespace {
// Keeps an on-screen option, its setting in the profile and the onChange listeners in step.
// Loading waits for the game data, turns the stored bool or int into an option index, then shows
// and applies it. Stepping changes the index and ends in the same show and apply pair, so both
// paths notify and store alike. Whether a change is saved or applied at once is asked of the
// helpers for each change.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

void kx_SingleSettingsBinding::Start() {
    StartCoroutine(afterGameData([this] { LoadAndApply(); }));
}

void kx_SingleSettingsBinding::LoadAndApply() {
    if (SettingKeyName.empty()) {
        currentOption = 0;
        show();
        return;
    }
    kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
    if (!profile) return;
    const SettingBox value = profile->GetSettingOf(SettingKeyName);
    if (value.isBool()) {
        currentOption = value.asBool() ? 1 : 0;
    } else if (value.isInt()) {
        currentOption = value.asInt();
    } else {
        if (!value.isNone())
            engine::Log::Warning("Setting " + SettingKeyName + " is a invalid type");
        return;
    }
    show();
    apply();
}

void kx_SingleSettingsBinding::ChangeOption(bool forward) {
    const int count = static_cast<int>(optionsNames.size());
    if (count == 0) return;
    // Both branches wrap: with 4 options, forward from 3 gives 4 % 4 = 0, and backward from 0
    // gives 3.
    if (forward)
        currentOption = ((currentOption + 1) % count + count) % count;
    else
        currentOption = currentOption <= 0 ? count - 1 : currentOption - 1;
    show();
    apply();
}

void kx_SingleSettingsBinding::show() {
    engine::ui::Text* text = optionText.get();
    if (!text || currentOption < 0 || currentOption >= static_cast<int>(optionsNames.size()))
        return;
    // Safe to index only after the range test above, as the option may come straight from a stored
    // int.
    const std::string& name = optionsNames[static_cast<std::size_t>(currentOption)];
    text->setText(autoUpperCase ? upper(name) : name);
}

void kx_SingleSettingsBinding::apply() {
    onChange.Invoke(currentOption);
    if (SettingKeyName.empty()) return;
    kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
    if (!profile) return;
    profile->SetSettingOf(SettingKeyName, currentOption, autoSave(*this));
    // Runs after the store, so the profile already holds the new option when it is applied.
    if (applyOnChange(*this)) profile->ApplySettings(false, true);
}

}  // namespace Korvo::Runtime::Settings
