// The runtime settings profile: typed reads of stored text, parse warnings, storing and
// applying; and the controls of the settings screen bound to it.
#include <gtest/gtest.h>

#include "core/kx_event_handler.h"
#include "core/kx_frame_rate_manager.h"
#include "core/kx_game_data.h"
#include "core/kx_korvo_settings.h"
#include "core/kx_runtime_settings.h"
#include "core/kx_runtime_settings_profile.h"
#include "core/kx_single_settings_binding.h"
#include "core/kx_single_settings_slider.h"
#include "core/properties_keys.h"
#include "platform/engine/prefs.h"
#include "platform/engine/ui/ui_tree.h"
#include "tests/core/core_fixture.h"

namespace {

using namespace Korvo::Runtime::Settings;
using engine::LogLevel;
using engine::PlayerPrefs;

// Loads a profile with all value types and reaches it through the game data, as the game does.
// Values are given as text, number or bool on purpose: valueType, not the JSON form, decides how
// they are read.
class SettingsProfile : public core_test::AssetWorldTest {
  protected:
    // "Frame Rate" is a position in RefreshRates and not a rate: 1 stands for the second entry,
    // 60. The 0 in that list is a rate too, the one offered as "UNLIMITED".
    void SetUp() override {
        gameData(R"({"defaultSettings": {"RefreshRates": [30, 60, 0], "settingValues": [
            {"Name": "Sensitivity", "valueType": "Float", "Value": "3.5"},
            {"Name": "Quality", "valueType": "Intiger", "Value": 2},
            {"Name": "Antialiasing", "valueType": "Intiger", "Value": "0"},
            {"Name": "Audio", "valueType": "Bool", "Value": true},
            {"Name": "Volume", "valueType": "Float", "Value": 0.25},
            {"Name": "Bloom", "valueType": "Bool", "Value": "1"},
            {"Name": "Nick", "valueType": "String", "Value": "x"},
            {"Name": "Frame Rate", "valueType": "Intiger", "Value": "1"}]}})");
        data = kx_GameData::Instance();
        ASSERT_NE(data, nullptr);
        profile = data->RuntimeSettings();
        ASSERT_NE(profile, nullptr);
    }
    // Gives the preference key of a setting, so the tests can write stored text past the profile
    // and see what the profile itself has stored.
    std::string key(std::string_view name) { return PropertiesKeys::SettingKey(name); }
    kx_GameData* data = nullptr;
    // The live copy, owned by the game data. It must not be used after ResetInstance(), which
    // drops it.
    kx_RuntimeSettingsProfile* profile = nullptr;
};

TEST_F(SettingsProfile, ReadsDefaultsByTypeAndStoredTextOverDefaults) {
    EXPECT_FLOAT_EQ(profile->GetSettingOf("Sensitivity").asFloat(), 3.5f);
    EXPECT_EQ(profile->GetSettingOf("Quality").asInt(), 2);
    EXPECT_TRUE(profile->GetSettingOf("Audio").asBool());
    EXPECT_EQ(profile->GetSettingOf("Nick").asString(), "x");
    // Blanks around a stored number are accepted, and stored text wins over the asset's 3.5.
    PlayerPrefs::SetString(key("Sensitivity"), " 1.25 ");
    PlayerPrefs::SetString(key("Audio"), "true");  // only "1" is true
    EXPECT_FLOAT_EQ(profile->GetSettingOf("Sensitivity").asFloat(), 1.25f);
    EXPECT_FALSE(profile->GetSettingOf("Audio").asBool());
    EXPECT_EQ(key("Sensitivity"), "Korvo.msetting.Sensitivity");
}

TEST_F(SettingsProfile, UnparsableStoredTextWarnsAndReadsZero) {
    struct Case {
        const char* name;
        const char* stored;
    };
    // The text has to parse as a whole: "1,5" does not become 1, nor "2.5" the integer 2.
    for (Case c : {Case{"Sensitivity", "1,5"}, Case{"Sensitivity", "abc"}, Case{"Quality", "2.5"},
                   Case{"Quality", ""}}) {
        // Without this, a warning from an earlier round could satisfy the check of the present
        // one.
        world().log().clear();
        PlayerPrefs::SetString(key(c.name), c.stored);
        const SettingBox v = profile->GetSettingOf(c.name);
        // The fallback -1 tells a box that holds zero from one that holds nothing: unparsable text
        // must give a real zero.
        EXPECT_EQ(v.asFloat(-1.0f), 0.0f) << c.name << " " << c.stored;
        EXPECT_TRUE(logged(LogLevel::Warning, std::string("Can't parse the settings '") + c.name +
                                                  "' with the value: " + c.stored));
    }
}

TEST_F(SettingsProfile, UnknownNameWarnsAndGivesNone) {
    EXPECT_TRUE(profile->GetSettingOf("Gamma").isNone());
    EXPECT_TRUE(logged(
        LogLevel::Warning,
        "The setting Gamma has not been defined in the current setting profile in GameData."));
    // Cleared because the read above logged a text with the same beginning; the next check has to
    // see the warning of SetSettingOf.
    world().log().clear();
    profile->SetSettingOf("Gamma", 1.0f);
    EXPECT_TRUE(logged(LogLevel::Warning, "The setting Gamma has not been defined"));
}

// hasBeenModified marks a value that is changed in memory but not yet stored. A plain set raises
// the mark and writes nothing; with autosave the text is written at once and the mark stays down.
// SaveSettings writes the marked value and clears its mark. DeleteSavedSettings removes the stored
// texts and leaves memory alone.
TEST_F(SettingsProfile, SetStoresAtOnceOnlyWithAutoSaveAndSaveStoresTheRest) {
    profile->SetSettingOf("Quality", 4);
    EXPECT_TRUE(profile->find("Quality")->hasBeenModified);
    EXPECT_FALSE(PlayerPrefs::HasKey(key("Quality")));
    profile->SetSettingOf("Audio", false, true);
    EXPECT_EQ(PlayerPrefs::GetString(key("Audio")), "0");
    EXPECT_FALSE(profile->find("Audio")->hasBeenModified);
    profile->SaveSettings();
    EXPECT_EQ(PlayerPrefs::GetString(key("Quality")), "4");
    EXPECT_FALSE(profile->find("Quality")->hasBeenModified);
    profile->SetSettingOf("Volume", 0.5f, true);
    EXPECT_EQ(PlayerPrefs::GetString(key("Volume")), "0.5");
    profile->DeleteSavedSettings();
    EXPECT_FALSE(PlayerPrefs::HasKey(key("Quality")));
    EXPECT_EQ(profile->GetSettingOf("Quality").asInt(), 4);  // the profile keeps its value
}

// Stored text normally wins over the value in memory, but not while a change waits to be saved.
// Otherwise the stored "1" would hide the 3 just chosen, both on reading and on applying. Applying
// with both arguments false uses the 3 without storing it.
TEST_F(SettingsProfile, AnUnsavedChangeIsReadBackAndAppliedOverTheStoredValue) {
    PlayerPrefs::SetString(key("Quality"), "1");
    EXPECT_EQ(profile->GetSettingOf("Quality").asInt(), 1);
    profile->SetSettingOf("Quality", 3);  // not saved yet
    EXPECT_EQ(profile->GetSettingOf("Quality").asInt(), 3);
    profile->ApplySettings(false, false);
    EXPECT_EQ(kx_RuntimeSettingsProfile::Applied().qualityLevel, 3);
    EXPECT_EQ(PlayerPrefs::GetString(key("Quality")), "1");
}

TEST_F(SettingsProfile, TheLiveProfileIsACopyAndResetDropsIt) {
    profile->SetSettingOf("Quality", 5);
    // Changing the live profile must leave the asset's own default alone, as a new copy is made
    // from it. The asset gives Quality as the number 2, but it is kept as text.
    EXPECT_EQ(data->defaultSettings->find("Quality")->Value, "2");
    EXPECT_EQ(data->RuntimeSettings(), profile);
    EXPECT_EQ(kx_Korvo::Settings(), profile);
    kx_GameData::ResetInstance();
    EXPECT_FALSE(kx_GameData::isDataCached());
    // Asks data for the profile again, since the old pointer is no longer valid after the reset.
    // The 5 was never saved, so the fresh copy starts from the default 2.
    EXPECT_EQ(data->RuntimeSettings()->GetSettingOf("Quality").asInt(), 2);
}

TEST_F(SettingsProfile, ApplySetsEngineSwitchesAndRaisesTheEffectAndSettingsEvents) {
    struct Seen {
        int effects = 0, changes = 0;
        // Both flags start as the opposite of what is expected, so the checks fail unless the
        // handler really sets them.
        bool anti = true, bloom = false;
        // The arguments go by position: the second is antialiasing and the third bloom. Reordering
        // the event's parameters would still compile, as they are all bools, but would mix up the
        // effects.
        void Effects(bool, bool a, bool b, bool, bool) { ++effects, anti = a, bloom = b; }
        void Changed() { ++changes; }
    } seen;
    kx_EventHandler::onEffectChange += kx_EventHandler::EffectChange::Bind<&Seen::Effects>(&seen);
    kx_EventHandler::onGameSettingsChange +=
        kx_EventHandler::VoidEvent::Bind<&Seen::Changed>(&seen);
    // The asset switches audio on; the stored "0" overrides that, which shows that applying
    // respects stored values.
    PlayerPrefs::SetString(key("Audio"), "0");
    profile->ApplySettings(false, false);
    const AppliedEngineSettings& applied = kx_RuntimeSettingsProfile::Applied();
    EXPECT_EQ(applied.qualityLevel, 2);
    EXPECT_TRUE(applied.audioPaused);
    EXPECT_FLOAT_EQ(applied.masterVolume, 0.25f);
    EXPECT_EQ(seen.effects, 1);
    EXPECT_FALSE(seen.anti);  // "Antialiasing" is 0
    EXPECT_TRUE(seen.bloom);
    EXPECT_EQ(seen.changes, 0);
    // Only the second argument differs from the call above, and it decides whether
    // onGameSettingsChange is raised. The effect event came without it.
    profile->ApplySettings(false, true);
    EXPECT_EQ(seen.changes, 1);
}

// [SECTION] settings screen controls
class SettingsControls : public SettingsProfile {
  protected:
    // The base has to run first, so that the profile is loaded before a control looks for its
    // setting. With autoSaveSettings on, a change made through a control is stored at once.
    void SetUp() override {
        SettingsProfile::SetUp();
        canvas = &engine::ui::CreateCanvas(world(), "Settings");
        screen = &canvas->AddComponent<kx_RuntimeSettings>();
        screen->autoSaveSettings = true;
    }
    // Builds a selector on its label's own object. Call it before world().step(): the setting is
    // read in Start, and the fields have to be filled in by then.
    kx_SingleSettingsBinding& selector(std::string setting, std::vector<std::string> options) {
        auto& text = engine::ui::CreateWidget<engine::ui::Text>(*canvas, "Label");
        auto& b = text.gameObject().AddComponent<kx_SingleSettingsBinding>();
        b.SettingKeyName = std::move(setting);
        b.optionsNames = std::move(options);
        b.optionText = &text;
        return b;
    }
    engine::GameObject* canvas = nullptr;
    kx_RuntimeSettings* screen = nullptr;
};

// With three options, going on from 2 leads to 0 and going back from 0 leads to 2. Positions
// outside the list are brought round the same way: -3 back is -4, and -4 + 6 = 2; 7 on is 8, and 8
// - 6 = 2.
TEST_F(SettingsControls, OptionSelectorWrapsBothWays) {
    auto& q = selector("Quality", {"Low", "Medium", "High"});
    world().step();  // Start: reads the setting
    EXPECT_EQ(q.currentOption, 2);
    EXPECT_EQ(q.optionText->text(), "HIGH");
    q.ChangeOption(true);
    EXPECT_EQ(q.currentOption, 0);
    EXPECT_EQ(PlayerPrefs::GetString(key("Quality")), "0");  // stored at once: autoSaveSettings
    q.ChangeOption(false);
    EXPECT_EQ(q.currentOption, 2);
    q.currentOption = -3;
    q.ChangeOption(false);
    EXPECT_EQ(q.currentOption, 2);
    q.currentOption = 7;
    q.ChangeOption(true);
    EXPECT_EQ(q.currentOption, 2);
    EXPECT_EQ(q.optionText->text(), "HIGH");
}

TEST_F(SettingsControls, BoolSelectorAppliesWhenAskedAndInvalidTypesAreReported) {
    screen->applySettingsOnChange = true;
    auto& bloom = selector("Bloom", {"Off", "On"});
    auto& sens = selector("Sensitivity", {"a", "b"});
    int heard = -1;
    // Added before the first step because Start already reports the value it reads, here 1. The
    // initial -1 is no option, so it shows that the listener was called.
    bloom.onChange.AddListener([&](int v) { heard = v; });
    world().step();
    EXPECT_TRUE(bloom.CurrentSelectionAsBool());
    EXPECT_EQ(heard, 1);
    // Taken after the first step, so whatever the start applied is not counted, and the single
    // change below must add exactly one.
    const int appliedBefore = kx_RuntimeSettingsProfile::Applied().timesApplied;
    bloom.ChangeOption(true);
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(profile->GetSettingOf("Bloom").asBool());
    EXPECT_EQ(kx_RuntimeSettingsProfile::Applied().timesApplied, appliedBefore + 1);
    // A Float has no list of options to step through, so the selector reports the setting and
    // leaves its label empty.
    EXPECT_TRUE(logged(LogLevel::Warning, "Setting Sensitivity is a invalid type"));
    EXPECT_EQ(sens.optionText->text(), "");
}

TEST_F(SettingsControls, SliderReadsItsSettingAndStoresEveryChange) {
    auto& slider = engine::ui::CreateWidget<engine::ui::Slider>(*canvas, "Sensitivity");
    slider.setRange(0.0f, 10.0f);
    auto& label = engine::ui::CreateWidget<engine::ui::Text>(*canvas, "Value");
    auto& s = slider.gameObject().AddComponent<kx_SingleSettingsSlider>();
    s.SettingKeyName = "Sensitivity";
    s.slider = &slider;
    s.valueText = &label;
    s.valueFormat = "{0:0.0}x";
    // The multiplier affects the label alone: 3.5 shows as "7.0x" and 5 as "10.0x", while the
    // plain 5 is stored.
    s.displayMultiplier = 2.0f;
    world().step();
    EXPECT_FLOAT_EQ(slider.value(), 3.5f);
    EXPECT_EQ(label.text(), "7.0x");
    EXPECT_FALSE(PlayerPrefs::HasKey(key("Sensitivity")));  // loading stores nothing
    slider.setValue(5.0f);
    EXPECT_EQ(PlayerPrefs::GetString(key("Sensitivity")), "5");
    EXPECT_EQ(label.text(), "10.0x");
    // Written past the profile and the slider, so RevertAll has to read the stored text again and
    // move the slider. The 5 was saved at once, so no waiting change hides this value.
    PlayerPrefs::SetString(key("Sensitivity"), "1");
    screen->RevertAll();
    EXPECT_FLOAT_EQ(slider.value(), 1.0f);
}

TEST_F(SettingsControls, ScreenShowsOneWindowAndApplySavesThenApplies) {
    auto& title = engine::ui::CreateWidget<engine::ui::Text>(*canvas, "Title");
    auto& video = engine::ui::CreatePanel(*canvas, "VIDEO");
    auto& audio = engine::ui::CreatePanel(*canvas, "AUDIO");
    screen->titleText = &title;
    screen->windows = {&video, &audio};
    // Windows count from 0, so this opens the second, and the title shows that panel's object
    // name.
    screen->defaultWindow = 1;
    world().step();
    EXPECT_FALSE(video.activeSelf());
    EXPECT_TRUE(audio.activeSelf());
    EXPECT_EQ(title.text(), "AUDIO");
    screen->OpenWindow(5);  // no such window: nothing changes
    EXPECT_EQ(screen->currentWindow, 1);
    int changes = 0;
    auto count = [&] { ++changes; };
    kx_EventHandler::onGameSettingsChange += kx_EventHandler::VoidEvent::Of(count);
    // Set without autosave, so the stored "1" checked below can come only from the screen's
    // ApplySettings, which saves, applies and raises the settings event once.
    profile->SetSettingOf("Quality", 1);
    screen->ApplySettings();
    EXPECT_EQ(PlayerPrefs::GetString(key("Quality")), "1");
    EXPECT_EQ(kx_RuntimeSettingsProfile::Applied().qualityLevel, 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsControls, FrameRateChoiceStartsFromStoredChoiceAndSetsTheTarget) {
    auto& dd = engine::ui::CreateWidget<engine::ui::Dropdown>(*canvas, "FrameRate");
    // Sits on the dropdown's own object and gets no reference to it, so the two have to stay
    // together.
    dd.gameObject().AddComponent<kx_FrameRateManager>();
    world().step();
    ASSERT_EQ(dd.options().size(), 3u);
    EXPECT_EQ(dd.options()[2].text, "UNLIMITED");
    EXPECT_EQ(dd.value(), 1);  // the "Frame Rate" setting, nothing stored yet
    EXPECT_EQ(world().targetFrameRate, 60);
    // Option 0 is the first refresh rate, 30. The choice is stored as an int under a key of its
    // own, apart from the "Frame Rate" setting's text.
    dd.setValue(0);
    EXPECT_EQ(world().targetFrameRate, 30);
    EXPECT_EQ(PlayerPrefs::GetInt(PropertiesKeys::FrameRateOption), 0);
}

}  // namespace
