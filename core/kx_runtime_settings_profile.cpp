// Reading, storing and applying the player's settings.
#include "core/kx_runtime_settings_profile.h"

#include <charconv>

#include "core/kx_event_handler.h"
#include "core/properties_keys.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/world.h"

namespace Korvo::Runtime::Settings {

namespace {

// Keeps each setting as text and converts it to a typed value only when it is read. Setters put
// the text in the profile and mark it modified; saving copies marked texts to the preferences and
// clears the mark. Reads use the profile's text while the mark is set, otherwise the stored
// preference with the profile's text as fallback. Applying goes through the same reads, so unsaved
// changes take effect too. Numbers are written and parsed independently of the locale.
std::string_view trimmed(std::string_view t) {
    while (!t.empty() &&
           (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
        t.remove_prefix(1);
    while (!t.empty() &&
           (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
        t.remove_suffix(1);
    // std::from_chars does not accept a leading plus. A lone "+" is kept and then fails to parse.
    if (t.size() > 1 && t.front() == '+') t.remove_prefix(1);
    return t;
}

void warnUndefined(std::string_view name) {
    engine::Log::Warning("The setting " + std::string(name) +
                         " has not been defined in the current setting profile in GameData.");
}

}  // namespace

std::optional<float> parseInvariantFloat(std::string_view text) {
    const std::string_view t = trimmed(text);
    float v = 0.0f;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up: " 1.5 " gives 1.5 after trimming, while "1.5x" stops at the
    // x and gives none. Empty and out-of-range texts give none too.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

std::optional<int> parseInvariantInt(std::string_view text) {
    const std::string_view t = trimmed(text);
    int v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // A fraction is refused, not rounded: "1.5" stops at the point and gives none.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

std::string invariantText(float value) {
    char buffer[32];
    // Without a format or precision, std::to_chars writes the shortest text that reads back as the
    // same float, such as "0.1" for 0.1f.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string_view enumName(SettingValueType v) {
    switch (v) {
        case SettingValueType::Float:
            return "Float";
        case SettingValueType::String:
            return "String";
        case SettingValueType::Bool:
            return "Bool";
        case SettingValueType::Intiger:
            return "Intiger";
    }
    // Reached only by a value outside the enumerators; parseEnum compares against these names.
    return {};
}

// [SECTION] SettingBox
float SettingBox::asFloat(float fallback) const {
    if (kind_ == Kind::Float) return float_;
    // Only this direction converts: an int box holding 2 reads as 2.0f, but a float box asked for
    // an int gives the fallback.
    if (kind_ == Kind::Int) return static_cast<float>(int_);
    return fallback;
}
int SettingBox::asInt(int fallback) const { return kind_ == Kind::Int ? int_ : fallback; }
bool SettingBox::asBool(bool fallback) const { return kind_ == Kind::Bool ? bool_ : fallback; }
std::string SettingBox::asString(std::string fallback) const {
    return kind_ == Kind::String ? string_ : fallback;
}

// [SECTION] SettingValue
std::string SettingValue::SettingKey() const { return PropertiesKeys::SettingKey(Name); }

void SettingValue::readFrom(const AssetReader& r) {
    r.field("Name", Name);
    r.field("valueType", valueType);
    // Defaults may be authored as JSON values of their own type, or as text.
    r.markRead("Value");
    // A missing or null Value leaves the text already in the field.
    if (auto it = r.node().find("Value"); it != r.node().end() && !it->is_null()) {
        // Booleans become "1" or "0", the form GetSettingOf tests for. Integers are caught before
        // other numbers because the float path could write 100000 as "1e+05", which
        // parseInvariantInt refuses.
        if (it->is_string())
            Value = it->get<std::string>();
        else if (it->is_boolean())
            Value = it->get<bool>() ? "1" : "0";
        else if (it->is_number_integer())
            Value = std::to_string(it->get<long long>());
        else if (it->is_number())
            Value = invariantText(it->get<float>());
        else
            r.fail(r.path() + "/Value",
                   "expected a text or a number, found " + AssetReader::describe(*it));
    }
}

// [SECTION] profile
SettingValue* kx_RuntimeSettingsProfile::find(std::string_view name) {
    // With duplicate names the first entry is used. The pointer refers into settingValues and is
    // good only until that vector changes its elements' storage.
    for (auto& s : settingValues)
        if (s.Name == name) return &s;
    return nullptr;
}
const SettingValue* kx_RuntimeSettingsProfile::find(std::string_view name) const {
    for (const auto& s : settingValues)
        if (s.Name == name) return &s;
    return nullptr;
}

SettingBox kx_RuntimeSettingsProfile::GetSettingOf(std::string_view name) const {
    const SettingValue* s = find(name);
    if (!s) {
        warnUndefined(name);
        // The empty box makes the typed GetSettingOf return the caller's fallback.
        return {};
    }
    // A change not yet saved is the setting's current value; otherwise what is stored.
    const std::string text =
        s->hasBeenModified ? s->Value : engine::PlayerPrefs::GetString(s->SettingKey(), s->Value);
    switch (s->valueType) {
        case SettingValueType::Float:
            if (auto v = parseInvariantFloat(text)) return SettingBox(*v);
            engine::Log::Warning("Can't parse the settings '" + s->Name +
                                 "' with the value: " + text);
            // A defined setting with unreadable text yields 0, not the caller's fallback, because
            // the box still has the requested kind.
            return SettingBox(0.0f);
        case SettingValueType::Intiger:
            if (auto v = parseInvariantInt(text)) return SettingBox(*v);
            engine::Log::Warning("Can't parse the settings '" + s->Name +
                                 "' with the value: " + text);
            return SettingBox(0);
        case SettingValueType::Bool:
            // Only the exact text "1" counts as true; "true" reads as false.
            return SettingBox(text == "1");
        case SettingValueType::String:
            return SettingBox(text);
    }
    return {};
}

void kx_RuntimeSettingsProfile::setText(std::string_view name, std::string text, bool autoSave) {
    SettingValue* s = find(name);
    if (!s) {
        warnUndefined(name);
        return;
    }
    // This overwrites the authored default in memory, so Value is also the fallback for later
    // reads.
    s->Value = std::move(text);
    s->hasBeenModified = true;
    if (autoSave) {
        engine::PlayerPrefs::SetString(s->SettingKey(), s->Value);
        // Already stored, so SaveSettings has nothing left to write for it.
        s->hasBeenModified = false;
    }
}

void kx_RuntimeSettingsProfile::SetSettingOf(std::string_view name, bool value, bool autoSave) {
    setText(name, value ? "1" : "0", autoSave);
}
void kx_RuntimeSettingsProfile::SetSettingOf(std::string_view name, int value, bool autoSave) {
    setText(name, std::to_string(value), autoSave);
}
void kx_RuntimeSettingsProfile::SetSettingOf(std::string_view name, float value, bool autoSave) {
    setText(name, invariantText(value), autoSave);
}
void kx_RuntimeSettingsProfile::SetSettingOf(std::string_view name, std::string_view value,
                                             bool autoSave) {
    setText(name, std::string(value), autoSave);
}

void kx_RuntimeSettingsProfile::SaveSettings() {
    for (auto& s : settingValues) {
        // Untouched settings get no stored key and so keep following the default in the profile.
        if (!s.hasBeenModified) continue;
        engine::PlayerPrefs::SetString(s.SettingKey(), s.Value);
        s.hasBeenModified = false;
    }
}

void kx_RuntimeSettingsProfile::DeleteSavedSettings() {
    // Only the stored copies go. Value and the modified mark stay, so later reads return the text
    // held in the profile.
    for (const auto& s : settingValues) engine::PlayerPrefs::DeleteKey(s.SettingKey());
}

AppliedEngineSettings& kx_RuntimeSettingsProfile::Applied() {
    // The static is shared by the process, but it holds a separate set of switches for each world.
    static engine::WorldLocal<AppliedEngineSettings> applied;
    return *applied;
}

void kx_RuntimeSettingsProfile::ApplySettings(bool /*applyResolution*/, bool fireCallback) {
    // Each switch below passes its current value as the fallback, so a setting the profile does
    // not define leaves it unchanged.
    AppliedEngineSettings& engineSettings = Applied();
    engineSettings.qualityLevel = GetSettingOf<int>("Quality", engineSettings.qualityLevel);
    engineSettings.anisotropicFiltering =
        GetSettingOf<int>("Anisotropic", engineSettings.anisotropicFiltering);
    const int antiAliasing = GetSettingOf<int>("Antialiasing", engineSettings.antiAliasing);
    engineSettings.antiAliasing = antiAliasing;
    // The setting says whether audio is on and the switch whether it is paused, hence both
    // negations. With audioPaused false and no "Audio" setting, the fallback is true and the
    // result is false again.
    engineSettings.audioPaused = !GetSettingOf<bool>("Audio", !engineSettings.audioPaused);
    engineSettings.masterVolume = GetSettingOf<float>("Volume", engineSettings.masterVolume);
    ++engineSettings.timesApplied;

    // The effects have no earlier value to fall back on, so undefined ones are off. Anti-aliasing
    // is passed as a plain switch: any level other than 0 means on.
    kx_EventHandler::SetEffectChange(GetSettingOf<bool>("CrAberration", false), antiAliasing != 0,
                                     GetSettingOf<bool>("Bloom", false),
                                     GetSettingOf<bool>("SSAO", false),
                                     GetSettingOf<bool>("MotionBlur", false));
    // Sent last, so listeners already see the new switches in Applied().
    if (fireCallback) kx_EventHandler::DispatchGameSettingsChange();
}

void kx_RuntimeSettingsProfile::readFrom(const AssetReader& r) {
    r.field("settingValues", settingValues);
    r.field("RefreshRates", RefreshRates);
}

}  // namespace Korvo::Runtime::Settings

template <>
std::optional<Korvo::Runtime::Settings::SettingValueType> parseEnum(std::string_view name) {
    using Korvo::Runtime::Settings::SettingValueType;
    // Names must match enumName exactly, so "Intiger" is accepted and "Integer" gives none. A new
    // enumerator has to be added to this list as well as to enumName.
    for (auto v : {SettingValueType::Float, SettingValueType::String, SettingValueType::Bool,
                   SettingValueType::Intiger})
        if (Korvo::Runtime::Settings::enumName(v) == name) return v;
    return std::nullopt;
}
