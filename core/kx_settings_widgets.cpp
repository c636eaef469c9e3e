// The settings screen and its controls: option selectors, sliders and the frame-rate choice.
#include <algorithm>
#include <cctype>

#include "core/kx_frame_rate_manager.h"
#include "core/kx_game_data.h"
#include "core/kx_runtime_settings.h"
#include "core/kx_runtime_settings_profile.h"
#include "core/kx_single_settings_binding.h"
#include "core/kx_single_settings_slider.h"
#include "core/properties_keys.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/world.h"

namespace Korvo::Runtime::Settings {

namespace {

// Waits for an asynchronous load of the game data to finish, then runs fn.
engine::Routine afterGameData(std::function<void()> fn) {
    while (kx_GameData::isCaching()) co_await engine::NextFrame{};
    // Runs once, after the first check that finds no load in progress; if nothing is loading, the
    // loop never waits. The end of caching does not promise a profile, so the callbacks passed in
    // still test for one.
    fn();
}

// Looks up through the parents for the screen that holds the shared save and apply flags. A
// control placed outside a settings screen gets null here, and both helpers below then answer
// false.
const kx_RuntimeSettings* screenOf(const engine::Component& c) { return c.GetComponentInParent<kx_RuntimeSettings>(); }
bool autoSave(const engine::Component& c) {
    const kx_RuntimeSettings* s = screenOf(c);
    return s ? s->autoSaveSettings : false;
}
bool applyOnChange(const engine::Component& c) {
    const kx_RuntimeSettings* s = screenOf(c);
    return s ? s->applySettingsOnChange : false;
}

// Works byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values other than EOF, which a plain char above 127 can become.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// [SECTION] settings screen
kx_RuntimeSettingsProfile* kx_RuntimeSettings::Profile() {
    // Null when no game data object is found, so callers test the result before using it.
    kx_GameData* data = kx_GameData::Instance();
    return data ? data->RuntimeSettings() : nullptr;
}

void kx_RuntimeSettings::ApplySettings() {
    kx_RuntimeSettingsProfile* profile = Profile();
    if (!profile) return;
    profile->SaveSettings();
    profile->ApplySettings(false, true);
}

// The two kinds of control revert differently: an option selector fires onChange and writes its
// option back to the profile, while a slider only refreshes its handle and text.
void kx_RuntimeSettings::RevertAll() {
    for (auto* binding : gameObject().GetComponentsInChildren<kx_SingleSettingsBinding>(true)) binding->LoadAndApply();
    for (auto* slider : gameObject().GetComponentsInChildren<kx_SingleSettingsSlider>(true)) slider->Load();
}

void kx_RuntimeSettings::OpenWindow(int index) {
    // A bad index leaves the window shown now, and currentWindow, as they are.
    if (index < 0 || index >= static_cast<int>(windows.size())) return;
    currentWindow = index;
    // One pass both opens the chosen window and closes the others; empty entries are skipped.
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (engine::GameObject* w = windows[i].get()) w->SetActive(static_cast<int>(i) == index);
    // The title is the window object's own name, so renaming that object changes what the player
    // reads. An empty entry keeps the old title.
    engine::GameObject* shown = windows[static_cast<std::size_t>(index)].get();
    if (engine::ui::Text* title = titleText.get(); title && shown) title->setText(shown->name());
}

// [SECTION] option selector
void kx_SingleSettingsBinding::Start() {
    StartCoroutine(afterGameData([this] { LoadAndApply(); }));
}

void kx_SingleSettingsBinding::LoadAndApply() {
    // A selector without a key has nothing to load: it shows option 0 and returns before apply, so
    // onChange does not fire here.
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
        // A none value returns quietly and a value of another type, such as a float, is logged.
        // Both keep the current option and text.
        if (!value.isNone()) engine::Log::Warning("Setting " + SettingKeyName + " is a invalid type");
        return;
    }
    show();
    // Goes through the same path as a click, so onChange listeners also receive the loaded option.
    apply();
}

void kx_SingleSettingsBinding::ChangeOption(bool forward) {
    const int count = static_cast<int>(optionsNames.size());
    if (count == 0) return;
    // The double remainder keeps the result in 0..count-1 even from a negative option, since %
    // keeps the sign in C++. With 3 options, 2 gives 3 % 3 = 0, and -5 gives (-4 % 3 + 3) % 3 = 2.
    if (forward) currentOption = ((currentOption + 1) % count + count) % count;
    else currentOption = currentOption <= 0 ? count - 1 : currentOption - 1;
    show();
    apply();
}

void kx_SingleSettingsBinding::show() {
    engine::ui::Text* text = optionText.get();
    // An int setting is loaded without a range check, so the index is tested here before it is
    // used.
    if (!text || currentOption < 0 || currentOption >= static_cast<int>(optionsNames.size())) return;
    const std::string& name = optionsNames[static_cast<std::size_t>(currentOption)];
    text->setText(autoUpperCase ? upper(name) : name);
}

void kx_SingleSettingsBinding::apply() {
    // Fires before the key test, so a selector without a key still works through its listeners. It
    // also precedes the store, so a listener that reads the profile does not yet see the new
    // option.
    onChange.Invoke(currentOption);
    if (SettingKeyName.empty()) return;
    kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
    if (!profile) return;
    profile->SetSettingOf(SettingKeyName, currentOption, autoSave(*this));
    if (applyOnChange(*this)) profile->ApplySettings(false, true);
}

// [SECTION] slider
void kx_SingleSettingsSlider::Start() {
    // The id is kept because OnDestroy needs it to detach the listener, which captures this.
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
    // The slider's present value is the fallback for the lookup. Setting it without notification
    // keeps OnValueChange from storing what was just read.
    s->SetValueWithoutNotify(profile->GetSettingOf<float>(SettingKeyName, s->value()));
    currentValue = s->value();
    showValue();
}

void kx_SingleSettingsSlider::OnValueChange(float value) {
    currentValue = value;
    showValue();
    kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
    if (profile && !SettingKeyName.empty()) profile->SetSettingOf(SettingKeyName, value, autoSave(*this));
}

void kx_SingleSettingsSlider::showValue() {
    // Only the text is scaled: with a multiplier of 100, a value of 0.5 is formatted as 50 while
    // 0.5 is what gets stored.
    if (engine::ui::Text* text = valueText.get()) text->setText(engine::Format(valueFormat, currentValue * displayMultiplier));
}

// [SECTION] frame-rate choice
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
        // Names follow the order of RefreshRates, so a dropdown index is also an index into that
        // list. Rates {30, 60, 0} show as 30, 60 and UNLIMITED, and choice 1 means 60.
        for (int rate : profile->RefreshRates) names.push_back(rate == 0 ? "UNLIMITED" : std::to_string(rate));
        d->ClearOptions();
        d->AddOptions(names);
        // The stored preference wins over the profile's setting. Both hold an index into
        // RefreshRates, not a rate.
        const int stored =
            engine::PlayerPrefs::GetInt(PropertiesKeys::FrameRateOption, profile->GetSettingOf<int>("Frame Rate", 0));
        // The listener is attached last and the value set without notification, so filling the
        // list never writes the preference.
        d->SetValueWithoutNotify(stored);
        setTarget(d->value());
        listener_ = d->onValueChanged.AddListener([this](int choice) { OnChange(choice); });
    }));
}

void kx_FrameRateManager::OnDestroy() {
    if (engine::ui::Dropdown* d = list()) d->onValueChanged.RemoveListener(listener_);
}

void kx_FrameRateManager::OnChange(int choice) {
    // Only a choice that setTarget accepted is stored.
    if (setTarget(choice)) engine::PlayerPrefs::SetInt(PropertiesKeys::FrameRateOption, choice);
}

bool kx_FrameRateManager::setTarget(int choice) {
    kx_RuntimeSettingsProfile* profile = kx_RuntimeSettings::Profile();
    // Without a profile, or with an index outside the list, the target frame rate stays unchanged.
    if (!profile || choice < 0 || choice >= static_cast<int>(profile->RefreshRates.size())) return false;
    world().targetFrameRate = profile->RefreshRates[static_cast<std::size_t>(choice)];
    return true;
}

}  // namespace Korvo::Runtime::Settings
