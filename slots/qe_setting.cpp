// Loading and saving the machine's settings, and the stored gold balance's checks.
#include "slots/qe_setting.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "slots/number_format.h"

namespace Korvo::Slots {

namespace {

// Keeps one set of volumes, counters and gold per world and moves it to and from the player
// preferences. Ensure makes the object that outlives scene changes; its Awake loads the values
// unless that has happened already, its Update drives the gold run, and its destruction saves. The
// accessors hand out references into the same struct, so a change counts at once in memory but
// reaches the preferences only with Save.
struct Settings {
    int MusicVolume = 100;
    int SoundVolume = 100;
    bool bFirstRun = false;
    int StageRunCount = 0;
    int ShowInstruction = 100;
    QeNumber Gold{QeNumber::IncType::VALUE, "#,##0.00", 0, QeSetting::kMaxGold,
                  QeSetting::kStartGold};
    bool loaded = false;
};

Settings& settings() {
    static engine::WorldLocal<Settings> s;  // one per world: the settings object's statics
    return *s;
}

// The stored balance, when it is a usable number. Anything else (text, a non-finite
// value) is treated as no balance at all, with a warning, so play starts from the start
// balance instead of from garbage.
std::optional<double> storedCredit() {
    engine::World* world = engine::World::current();
    if (!world) return std::nullopt;
    // The raw entry is read because the balance may be held as a float, an int or text, and each
    // kind needs its own check.
    const auto& entries = engine::PlayerPrefs::store(*world).entries();
    auto it = entries.find("Credit");
    if (it == entries.end()) return std::nullopt;
    std::optional<double> value;
    std::string shown;
    if (const float* f = std::get_if<float>(&it->second)) {
        if (std::isfinite(*f)) value = *f;
        shown = plainNumber(*f);
    } else if (const int* i = std::get_if<int>(&it->second)) {
        value = *i;
    } else if (const std::string* s = std::get_if<std::string>(&it->second)) {
        double parsed = 0;
        auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), parsed);
        // The whole text has to parse: "250" is accepted, "250 gold" is not, because end stops at
        // the space.
        if (ec == std::errc() && end == s->data() + s->size() && std::isfinite(parsed))
            value = parsed;
        shown = "\"" + *s + "\"";
    }
    // Only an entry that exists but is unusable gets this far without a value; a missing one has
    // returned above without a warning.
    if (!value)
        engine::Log::Warning("The stored gold balance " + shown +
                             " is not a number; starting with " +
                             plainNumber(QeSetting::kStartGold) + " gold.");
    return value;
}

}  // namespace

int& QeSetting::MusicVolume() { return settings().MusicVolume; }
int& QeSetting::SoundVolume() { return settings().SoundVolume; }
bool& QeSetting::bFirstRun() { return settings().bFirstRun; }
int& QeSetting::StageRunCount() { return settings().StageRunCount; }
int& QeSetting::ShowInstruction() { return settings().ShowInstruction; }
QeNumber& QeSetting::Gold() { return settings().Gold; }

QeSetting& QeSetting::Ensure(engine::World& world) {
    // instance() looks in the cache of the current world, so the given world has to be made
    // current first.
    engine::World::Scope scope(world);
    if (QeSetting* existing = instance()) return *existing;
    auto& go = engine::GameObject::Create(world, "QeSetting");
    engine::DontDestroyOnLoad(go);
    return go.AddComponent<QeSetting>();
}

void QeSetting::Awake() {
    claim(*this);
    if (!settings().loaded) Load();
}

void QeSetting::Load() {
    Settings& s = settings();
    s.loaded = true;
    // The MusicVolume key marks that settings were saved before. Without it the defaults are
    // written out, which also creates the key, so the next start reads the stored values instead.
    if (!engine::PlayerPrefs::HasKey("MusicVolume")) {
        s.bFirstRun = true;
        Save();
        return;
    }
    s.MusicVolume = engine::PlayerPrefs::GetInt("MusicVolume", s.MusicVolume);
    s.SoundVolume = engine::PlayerPrefs::GetInt("SoundVolume", s.SoundVolume);
    s.StageRunCount = engine::PlayerPrefs::GetInt("StageRunCount", s.StageRunCount);
    s.ShowInstruction = engine::PlayerPrefs::GetInt("ShowInstruction", s.ShowInstruction);
    // This sets only the target, clamped to 0..kMaxGold. With 500 stored, GoldBalance() returns
    // 500 at once while the shown number still runs down from 2000.
    s.Gold.ChangeTo(storedCredit().value_or(kStartGold));
}

void QeSetting::Save() {
    Settings& s = settings();
    try {
        engine::PlayerPrefs::SetInt("MusicVolume", s.MusicVolume);
        engine::PlayerPrefs::SetInt("SoundVolume", s.SoundVolume);
        engine::PlayerPrefs::SetInt("StageRunCount", s.StageRunCount);
        engine::PlayerPrefs::SetInt("ShowInstruction", s.ShowInstruction);
        // The target is stored, not fCurrent, so a save in the middle of a run keeps the final
        // balance and not a passing one.
        engine::PlayerPrefs::SetFloat("Credit", static_cast<float>(s.Gold.fTarget));
    } catch (const engine::StorageError& e) {
        engine::Log::Error(std::string(e.what()) + ": " + e.detail());
    }
}

// The gold run is moved here and not by the scenes, so it goes on across a scene change.
void QeSetting::Update() { settings().Gold.Update(engine::Time::deltaTime()); }

void QeSetting::OnDestroy() { Save(); }

}  // namespace Korvo::Slots
