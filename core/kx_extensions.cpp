// Team, mode and class helpers over the game data and the stored preferences.
#include "core/kx_extensions.h"

#include <algorithm>

#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/random.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"

// Answers small questions for the rest of the game and keeps no state of its own. The team and
// mode helpers fetch the kx_GameData instance on each call and fall back to fixed names, colours
// or null when there is none. The player class is kept as a number in the preferences and checked
// against the enum when it is read back. The remaining helpers act directly on the object or
// values they are given: a delayed call, a tag test, text lists, a sound's pitch and an image's
// size.
std::string kx_Extensions::GetTeamName(Team team) {
    const kx_GameData* data = kx_GameData::Instance();
    if (team == Team::Team1) return data ? data->Team1Name : "Team1";
    if (team == Team::Team2) return data ? data->Team2Name : "Team2";
    return "Solo";
}

// Works on a copy, so the alpha override never touches the colour in the game data. An alpha of
// 0.5 replaces the team's own, while 0 or less keeps it, so full transparency cannot be asked for
// here.
engine::Color kx_Extensions::GetTeamColor(Team team, float alpha) {
    const kx_GameData* data = kx_GameData::Instance();
    engine::Color c = engine::Color::white();
    if (team == Team::Team1)
        c = data ? data->Team1Color : engine::Color::blue();
    else if (team == Team::Team2)
        c = data ? data->Team2Color : engine::Color::green();
    if (alpha > 0.0f) c.a = alpha;
    return c;
}

// Teams without an opponent, None included, give All.
Team kx_Extensions::OppsositeTeam(Team team) {
    if (team == Team::Team1) return Team::Team2;
    if (team == Team::Team2) return Team::Team1;
    return Team::All;
}

// The result points into the game data's own list: the caller does not own it and should not keep
// it across a change to that list. The first entry of the mode wins; null means no game data or no
// such entry.
const GameModeSettings* kx_Extensions::GetModeInfo(GameMode mode) {
    const kx_GameData* data = kx_GameData::Instance();
    if (!data) return nullptr;
    for (const auto& m : data->gameModes)
        if (m.gameMode == mode) return &m;
    return nullptr;
}

std::string kx_Extensions::GetName(GameMode mode) {
    if (const GameModeSettings* info = GetModeInfo(mode)) return info->ModeName;
    return "Not define: " + std::string(enumName(mode));
}

void kx_Extensions::SavePlayerClass(PlayerClass playerClass) {
    // The enum's number is stored, so reordering PlayerClass would change the meaning of
    // preferences already saved.
    engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), static_cast<int>(playerClass));
}

PlayerClass kx_Extensions::GetSavePlayerClass() {
    const int stored = engine::PlayerPrefs::GetInt(PropertiesKeys::PlayerClassKey(), 0);
    const auto c = static_cast<PlayerClass>(stored);
    // A stored number that names no class (edited or stale data) reads as the default.
    return enumName(c).empty() ? PlayerClass::Assault : c;
}

namespace {
// Both parameters are taken by value so that the coroutine keeps its own copies. References would
// dangle, as InvokeAfter returns long before the wait ends.
engine::Routine waitThenCall(float seconds, std::function<void()> callback) {
    co_await engine::WaitForSeconds{seconds};
    // Calling an empty std::function would throw, so an empty callback just ends the routine.
    if (callback) callback();
}
}  // namespace

engine::RoutineId kx_Extensions::InvokeAfter(engine::Behaviour* behaviour, float seconds,
                                             std::function<void()> callback) {
    // Without a behaviour there is nothing to run the routine on: the callback is dropped and an
    // empty id comes back.
    if (!behaviour) {
        engine::Log::Error("routine is null");
        return {};
    }
    return behaviour->StartCoroutine(waitThenCall(seconds, std::move(callback)));
}

bool kx_Extensions::isLocalPlayerCollider(const engine::Component* collider) {
    return collider && collider->gameObject().CompareTag("Player");
}

std::string kx_Extensions::Localized(std::string_view text, std::string_view, bool) {
    return std::string(text);
}

std::vector<std::string> kx_Extensions::AsStringArray(const std::vector<int>& values,
                                                      std::string_view ending) {
    std::vector<std::string> out;
    out.reserve(values.size());
    // The ending is added with no separator: 30 and 60 with " fps" give "30 fps" and "60 fps".
    for (int v : values) out.push_back(std::to_string(v) + std::string(ending));
    return out;
}

void kx_Extensions::RandomizeAudioOutput(engine::AudioSource& source) {
    // The pitch is set, not multiplied, so repeated calls do not drift but a pitch chosen earlier
    // is lost.
    source.pitch = engine::Random::Range(0.9f, 1.1f);
}

void kx_Extensions::SizeToParent(engine::ui::Image& image, float padding) {
    engine::ui::RectTransform* rect = image.rectTransform();
    engine::ui::RectTransform* parent = rect ? rect->parentRect() : nullptr;
    if (!rect || !parent) return;
    // Padding counts on both sides: a 200 x 100 parent with padding 10 leaves 180 x 80.
    const engine::Vector2 room = parent->rect().size - engine::Vector2{padding * 2, padding * 2};
    const engine::Vector2 own = rect->rect().size;
    // Keeps the divisions below away from zero and stops a padding larger than the parent from
    // giving a negative size.
    if (own.x <= 0 || own.y <= 0 || room.x <= 0 || room.y <= 0) return;
    // The smaller ratio is the one that fits both ways. For an own size of 90 x 20 in 180 x 80 the
    // ratios are 2 and 4, so the image becomes 180 x 40.
    const float scale = std::min(room.x / own.x, room.y / own.y);
    rect->setSizeWithCurrentAnchors(own * scale);
}
