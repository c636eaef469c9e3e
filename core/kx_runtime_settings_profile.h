// The player's settings (sensitivity, inversion, graphics and audio switches): named values
// with authored defaults, stored as text under one preference key each, and applied to the
// engine's quality and audio switches on request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_reader.h"

namespace Korvo::Runtime::Settings {

enum class SettingValueType : int { Float = 0, String = 1, Bool = 2, Intiger = 3 };

struct SettingValue {
    std::string Name;
    SettingValueType valueType = SettingValueType::Float;
    std::string Value;  // the default, then the current value, as text
    bool hasBeenModified = false;

    // The stored-preference key: product name + ".msetting." + Name.
    std::string SettingKey() const;
    void readFrom(const AssetReader& r);
};

// A setting read out of the profile: none when the setting is not defined.
class SettingBox {
  public:
    enum class Kind { None, Float, String, Bool, Int };
    SettingBox() = default;
    explicit SettingBox(float v) : kind_(Kind::Float), float_(v) {}
    explicit SettingBox(int v) : kind_(Kind::Int), int_(v) {}
    explicit SettingBox(bool v) : kind_(Kind::Bool), bool_(v) {}
    explicit SettingBox(std::string v) : kind_(Kind::String), string_(std::move(v)) {}

    Kind kind() const { return kind_; }
    bool isNone() const { return kind_ == Kind::None; }
    bool isFloat() const { return kind_ == Kind::Float; }
    bool isInt() const { return kind_ == Kind::Int; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isString() const { return kind_ == Kind::String; }
    // The value when it has that type, else the fallback (an int reads as a float too).
    float asFloat(float fallback = 0.0f) const;
    int asInt(int fallback = 0) const;
    bool asBool(bool fallback = false) const;
    std::string asString(std::string fallback = {}) const;

  private:
    Kind kind_ = Kind::None;
    float float_ = 0.0f;
    int int_ = 0;
    bool bool_ = false;
    std::string string_;
};

// The engine switches a profile sets when applied. Kept per world; the window client and
// the audio layer read them.
struct AppliedEngineSettings {
    int qualityLevel = 0;
    int anisotropicFiltering = 0;
    int antiAliasing = 0;
    bool audioPaused = false;
    float masterVolume = 1.0f;
    int timesApplied = 0;
};

class kx_RuntimeSettingsProfile {
  public:
    std::vector<SettingValue> settingValues;
    std::vector<int> RefreshRates;  // frame-rate choices; 0 means no limit

    // The stored value (or the default) converted by the setting's type; none with a
    // warning when the profile does not define the name.
    SettingBox GetSettingOf(std::string_view name) const;
    template <class T>
    T GetSettingOf(std::string_view name, T fallback) const;

    void SetSettingOf(std::string_view name, bool value, bool autoSave = false);
    void SetSettingOf(std::string_view name, int value, bool autoSave = false);
    void SetSettingOf(std::string_view name, float value, bool autoSave = false);
    void SetSettingOf(std::string_view name, std::string_view value, bool autoSave = false);
    void SetSettingOf(std::string_view name, const char* value, bool autoSave = false) {
        SetSettingOf(name, std::string_view(value), autoSave);
    }

    void SaveSettings();
    void DeleteSavedSettings();
    // Quality, filtering, anti-aliasing, audio and volume, then the image-effect switches
    // to the event hub; with fireCallback also the settings-changed event.
    void ApplySettings(bool applyResolution = false, bool fireCallback = true);

    SettingValue* find(std::string_view name);
    const SettingValue* find(std::string_view name) const;

    // The engine switches of the current world.
    static AppliedEngineSettings& Applied();

    void readFrom(const AssetReader& r);

  private:
    void setText(std::string_view name, std::string text, bool autoSave);
};

template <>
inline float kx_RuntimeSettingsProfile::GetSettingOf<float>(std::string_view name,
                                                            float fallback) const {
    return GetSettingOf(name).asFloat(fallback);
}
template <>
inline int kx_RuntimeSettingsProfile::GetSettingOf<int>(std::string_view name, int fallback) const {
    return GetSettingOf(name).asInt(fallback);
}
template <>
inline bool kx_RuntimeSettingsProfile::GetSettingOf<bool>(std::string_view name,
                                                          bool fallback) const {
    return GetSettingOf(name).asBool(fallback);
}
template <>
inline std::string kx_RuntimeSettingsProfile::GetSettingOf<std::string>(
    std::string_view name, std::string fallback) const {
    return GetSettingOf(name).asString(std::move(fallback));
}

// Parses the way the settings are stored: invariant culture, surrounding blanks allowed.
std::optional<float> parseInvariantFloat(std::string_view text);
std::optional<int> parseInvariantInt(std::string_view text);
std::string invariantText(float value);

std::string_view enumName(SettingValueType v);

}  // namespace Korvo::Runtime::Settings

template <>
std::optional<Korvo::Runtime::Settings::SettingValueType> parseEnum(std::string_view name);
