// korvo-sim config: loads the authored configuration and prints the weapon table and the
// game-mode catalogue as a player reads them. "config settings" builds the settings screen
// from the default profile and prints its UI state. "config hash-password" reads a password
// on standard input and prints the salted digest a staff entry of the asset keeps.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "core/kx_extensions.h"
#include "core/kx_frame_rate_manager.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_runtime_settings.h"
#include "core/kx_single_settings_binding.h"
#include "core/kx_single_settings_slider.h"
#include "platform/engine/format.h"
#include "platform/engine/resources.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

// Divides each value as an integer and adds the unit once, after the last one: {300, 600} with "
// min" and 60 gives "5, 10 min". Remainders are dropped, so 90 would show as 1. The divisor must
// not be 0, and an empty list yields the unit alone.
std::string joined(const std::vector<int>& values, std::string_view unit, int divisor = 1) {
    std::string out;
    for (int v : values) {
        if (!out.empty()) out += ", ";
        out += std::to_string(v / divisor);
    }
    return out + std::string(unit);
}

void printWeapons(const kx_GameData& data) {
    std::printf("Weapons (%zu)\n", data.AllWeapons.size());
    std::printf("  %-3s %-17s %-11s %6s %10s %7s %7s %7s %8s %9s\n", "id", "name", "type", "damage",
                "fire rate", "reload", "range", "weight", "price", "unlock");
    for (std::size_t i = 0; i < data.AllWeapons.size(); ++i) {
        // The id column is the weapon's position in AllWeapons, so reordering the asset changes
        // the ids shown here.
        const kx_GunInfo& w = data.AllWeapons[i];
        // A price of zero or less reads as "free".
        const std::string price = w.Price > 0 ? std::to_string(w.Price) + " c" : "free";
        // The level requirement counts only while the configuration locks weapons by level. With
        // that switch off every row shows a dash, even if the weapon has a LevelUnlock.
        const std::string unlock =
            data.LockWeaponsByLevel ? "level " + std::to_string(w.LevelUnlock) : "-";
        // The temporary strings behind the c_str() calls live until the whole printf call has
        // finished, so their pointers are good for as long as they are read.
        std::printf("  %-3zu %-17s %-11s %6d %8s s %5s s %7d %7s %8s %9s\n", i, w.Name.c_str(),
                    std::string(enumName(w.Type)).c_str(), w.Damage,
                    engine::Format("{0:0.00}", w.FireRate).c_str(),
                    engine::Format("{0:0.0}", w.ReloadTime).c_str(), w.Range,
                    engine::Format("{0:0.0}", w.Weight).c_str(), price.c_str(), unlock.c_str());
    }
}

void printModes(const kx_GameData& data) {
    std::printf("Game modes\n");
    for (const GameModeSettings& m : data.gameModes) {
        const std::string name = kx_Extensions::GetName(m.gameMode);
        // A disabled mode is still listed by name, so the author can see that it exists, but its
        // players, goals and times are left out.
        if (!m.isEnabled) {
            std::printf("  %-20s not offered\n", name.c_str());
            continue;
        }
        std::printf("  %-20s %s\n", name.c_str(),
                    m.AutoTeamSelection ? "(teams chosen automatically)" : "");
        std::printf("      players: %s\n", joined(m.maxPlayers, "").c_str());
        std::printf("      goal:    ");
        // GetGoalName is given the position in GameGoalsOptions, not the value stored there.
        for (std::size_t g = 0; g < m.GameGoalsOptions.size(); ++g)
            std::printf("%s%s", g ? ", " : "", m.GetGoalName(static_cast<int>(g)).c_str());
        // The limits are held in seconds and shown in whole minutes, so 600 prints as 10.
        std::printf("\n      time:    %s\n", joined(m.timeLimits, " min", 60).c_str());
        std::printf("      bots:    %s; starts with %d player%s\n", m.supportBots ? "yes" : "no",
                    m.RequiredPlayersToStart, m.RequiredPlayersToStart == 1 ? "" : "s");
    }
}

void printTeamsAndRewards(const kx_GameData& data) {
    std::printf("Teams: %s and %s\n", kx_Extensions::GetTeamName(Team::Team1).c_str(),
                kx_Extensions::GetTeamName(Team::Team2).c_str());
    const auto& r = data.ScoreReward;
    std::printf(
        "Score: %d a kill, +%d for a head shot, %d for winning, %d for each unit of time played\n",
        r.ScorePerKill, r.ScorePerHeadShot, r.ScoreForWinMatch, r.ScorePerTimePlayed);
    std::printf("Coins: %d to start, one per %d score\n", data.VirtualCoins.InitialCoins,
                data.VirtualCoins.CoinScoreValue);
}

// The settings screen as the lobby shows it: a row per setting of the profile, an option
// selector for switches and levels, a slider for amounts, the frame-rate drop-down.
void buildSettingsScreen(engine::World& world, const kx_GameData& data) {
    using namespace Korvo::Runtime::Settings;
    namespace ui = engine::ui;
    engine::GameObject& canvas = ui::CreateCanvas(world, "Settings");
    auto& screen = canvas.AddComponent<kx_RuntimeSettings>();
    screen.titleText = &ui::CreateWidget<ui::Text>(canvas, "Title");
    engine::GameObject& window = ui::CreatePanel(canvas, "GAME SETTINGS");
    screen.windows.emplace_back(&window);
    // Without a default profile the screen ends up as a title and an empty window, which is still
    // a valid dump.
    if (!data.defaultSettings) return;
    // Rows are placed from the top down, 50 apart and 40 high, which leaves a gap of 10: the first
    // sits at 450, the next at 400, then 350.
    float y = 450;
    for (const SettingValue& setting : data.defaultSettings->settingValues) {
        engine::GameObject& row = ui::CreatePanel(window, setting.Name);
        row.GetComponent<ui::RectTransform>()->place({0, y}, {600, 40});
        y -= 50;
        // Tested by name before the type is looked at. Further down, this setting would get the
        // general control for its value type instead of the drop-down.
        if (setting.Name == "Frame Rate") {
            auto& list = ui::CreateWidget<ui::Dropdown>(row, "Choice");
            list.captionText = &ui::CreateWidget<ui::Text>(list.gameObject(), "Caption");
            // Goes on the drop-down's own object, and only after the caption has been created and
            // linked.
            list.gameObject().AddComponent<kx_FrameRateManager>();
        } else if (setting.valueType == SettingValueType::Float) {
            auto& slider = ui::CreateWidget<ui::Slider>(row, "Slider");
            const bool fov = setting.Name == "Weapon FOV",
                       sensitivity = setting.Name.find("Sensitivity") != std::string::npos;
            // The range depends on the setting's name: 40 to 80 for "Weapon FOV", 0 to 10 for any
            // name containing "Sensitivity", and 0 to 1 for other amounts. Renaming one of these
            // in the profile silently moves it to the last group.
            slider.setRange(fov ? 40.0f : 0.0f, fov ? 80.0f : sensitivity ? 10.0f : 1.0f);
            auto& binding = slider.gameObject().AddComponent<kx_SingleSettingsSlider>();
            // The key is the name from the profile, so the control and the stored setting are tied
            // together by that text alone.
            binding.SettingKeyName = setting.Name;
            binding.slider = &slider;
            binding.valueText = &ui::CreateWidget<ui::Text>(row, "Value");
            // Goes together with the multiplier below. Amounts from 0 to 1 are shown as
            // percentages, so 0.5 becomes 50 and prints as "50%", while a field of view of 60
            // keeps its own scale and prints as "60.0". Changing one of the two without the other
            // gives wrong figures.
            binding.valueFormat = fov || sensitivity ? "{0:0.0}" : "{0:0}%";
            binding.displayMultiplier = fov || sensitivity ? 1.0f : 100.0f;
        } else if (setting.valueType == SettingValueType::Bool ||
                   setting.valueType == SettingValueType::Intiger) {
            // One text widget serves as the whole control: the binding sits on its object and also
            // writes to it. A setting whose type matches none of the branches keeps a row with no
            // control in it.
            auto& label = ui::CreateWidget<ui::Text>(row, "Option");
            auto& binding = label.gameObject().AddComponent<kx_SingleSettingsBinding>();
            binding.SettingKeyName = setting.Name;
            binding.optionText = &label;
            // Only these three level settings are given option names here, again matched by the
            // exact name in the profile.
            if (setting.Name == "Quality")
                binding.optionsNames = {"Low", "Medium", "High", "Ultra"};
            if (setting.Name == "Antialiasing") binding.optionsNames = {"Off", "2x", "4x", "8x"};
            if (setting.Name == "Anisotropic")
                binding.optionsNames.assign(kx_GameTexts::AntiStropicOptions.begin(),
                                            kx_GameTexts::AntiStropicOptions.end());
        }
    }
}

int printSettingsScreen(engine::World& world, const kx_GameData& data) {
    buildSettingsScreen(world, data);
    world.stepFrames(2);  // the controls read the profile once the data is there
    std::printf("%s", engine::ui::DumpUi(world).c_str());
    return 0;
}

// Needs neither a World nor the configuration, so it works without an asset and pays no attention
// to --assets. Input that ends at once and an empty first line are both turned down as usage
// errors before a digest is made.
int hashPassword() {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        return sim::usageError("config hash-password", "give the password on standard input");
    }
    const kx_PasswordDigest d = kx_PasswordDigest::Make(password);
    // Salt and iteration count are printed with the digest because a password can be checked later
    // only by repeating the computation with the same two values.
    std::printf("{\"Salt\": \"%s\", \"Digest\": \"%s\", \"Iterations\": %d}\n", d.Salt.c_str(),
                d.Digest.c_str(), d.Iterations);
    return 0;
}

struct ConfigOptions {
    std::string assetsDir;  // empty: the world's default
    bool settingsScreen = false;
};

int runConfig(const ConfigOptions& o) {
    engine::WorldOptions options;
    options.name = "config";
    options.assetsDir = o.assetsDir;
    const bool settingsScreen = o.settingsScreen;
    // Reads only: a fresh data folder keeps the player's stored settings untouched.
    options.dataDir = engine::WorldOptions::ForTest("config").dataDir;
    engine::World world(options);
    // kx_GameData::Instance() takes no world, so this one has to be made current first. Being
    // declared after the world, the scope also ends before the world is destroyed.
    engine::World::Scope scope(world);
    try {
        const kx_GameData* data = kx_GameData::Instance();
        // A null result means the asset is not there. An asset that exists but cannot be loaded
        // arrives as an AssetError in the handler below, so the author gets a different message
        // for each case.
        if (!data) {
            return sim::runFailed("config",
                                  "the configuration asset \"GameData\" is missing from " +
                                      world.assetsDir().string());
        }
        // What the load had to say about the asset (unknown fields ...) goes to the author.
        for (const auto& entry : world.log().entries())
            if (entry.level != engine::LogLevel::Info &&
                entry.text.find("cached synchronous") == std::string::npos)
                std::fprintf(stderr, "korvo-sim: %s\n", entry.text.c_str());
        // By now the load messages have gone to stderr, so stdout carries nothing but the screen
        // dump and can be piped or compared on its own.
        if (settingsScreen) return printSettingsScreen(world, *data);
        std::printf("Configuration: game version %s\n\n", data->GameVersion.c_str());
        printWeapons(*data);
        std::printf("\n");
        printModes(*data);
        std::printf("\n");
        printTeamsAndRewards(*data);
    } catch (const engine::AssetError& e) {
        return sim::runFailed("config", std::string("cannot load the configuration: ") + e.what());
    }
    return 0;
}

// Only declares the options; the returned function does the work once the command line has been
// parsed. The parser writes into *o, so the options are shared between the two and outlive this
// call. The subcommand pointers belong to app, which must still exist when the function runs.
sim::VerbRun setupConfig(CLI::App& app) {
    auto o = std::make_shared<ConfigOptions>();
    app.add_option("--assets", o->assetsDir, "Read the configuration from this assets folder")
        ->check(CLI::ExistingDirectory);
    CLI::App* settings =
        app.add_subcommand("settings", "Print the settings screen built from the default profile");
    settings->fallthrough();  // --assets may follow the subcommand too
    CLI::App* hash = app.add_subcommand(
        "hash-password", "Read a password on standard input and print a staff entry's digest");
    // With no subcommand the tables are printed, and naming both at once is rejected by the
    // parser.
    app.require_subcommand(0, 1);
    return [o, settings, hash] {
        // Checked first, so that hashing a password never loads the configuration.
        if (hash->parsed()) return hashPassword();
        o->settingsScreen = settings->parsed();
        return runConfig(*o);
    };
}

}  // namespace

KORVO_SIM_VERB({"config", "print the weapon table and the game modes of the authored configuration",
                setupConfig, 10});
