// Reading and checking the bot templates' authored data.
#include "bots/kx_bot_templates.h"

#include <memory>

#include "core/kx_game_data.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
// Loads the bot templates from JSON once and hands them out by name. Instance reads the asset on
// first use and passes it to FromJson, which fills the templates through their readFrom methods
// and then checks their weapon references against the game data. That makes the game data a
// precondition: it must be loaded before the first call to Instance.
constexpr std::string_view kAssetName = "bots/BotTemplates";
struct State {
    // Null until a load has succeeded, which is how Instance knows whether to read the asset.
    std::unique_ptr<kx_BotTemplates> loaded;
};
engine::WorldLocal<State> g_state;
}  // namespace

void kx_BotWeaponTemplate::readFrom(const AssetReader& r) {
    r.field("gunId", gunId);
    r.field("bullets", bullets);
    r.field("bulletsPerShot", bulletsPerShot);
    r.field("maxFollowingShots", maxFollowingShots);
    r.field("fireSound", fireSound);
    r.field("reloadSounds", reloadSounds);
    // Checks that need only the weapon's own values stand here; whether gunId exists is checked in
    // FromJson, where the weapon table is at hand.
    if (bullets < 1) r.fail(r.path() + "/bullets", "a magazine holds at least 1 round");
    if (bulletsPerShot < 1) r.fail(r.path() + "/bulletsPerShot", "a shot has at least 1 pellet");
    if (maxFollowingShots < 0) r.fail(r.path() + "/maxFollowingShots", "must not be negative");
}

void kx_BotTemplate::readFrom(const AssetReader& r) {
    r.field("name", name);
    r.field("team", team);
    r.field("health", health);
    r.field("behavior", behavior);
    r.field("soldier", soldier);
    r.field("updatePlayersEach", updatePlayersEach);
    r.field("weapons", weapons);
    r.field("grenades", grenades);
    r.field("grenadeWeapon", grenadeWeapon);
    r.field("grenadeSpeed", grenadeSpeed);
    r.field("minimumDistanceForGrenades", minimumDistanceForGrenades);
    r.field("forceFireWhenTargetClose", forceFireWhenTargetClose);
    if (name.empty()) r.fail(r.path() + "/name", "a template needs a name");
    if (health < 1) r.fail(r.path() + "/health", "must be at least 1");
    if (updatePlayersEach <= 0) r.fail(r.path() + "/updatePlayersEach", "must be above 0");
    if (weapons.empty()) r.fail(r.path() + "/weapons", "a bot carries at least one weapon");
    if (grenades < 0) r.fail(r.path() + "/grenades", "must not be negative");
}

kx_BotTemplates kx_BotTemplates::FromJson(const nlohmann::json& asset, const std::string& file,
                                          const kx_GameData& gameData) {
    const AssetReader r(asset, file);
    kx_BotTemplates out;
    r.field("templates", out.templates);
    r.warnUnread();
    for (std::size_t i = 0; i < out.templates.size(); ++i) {
        const kx_BotTemplate& t = out.templates[i];
        const std::string at = "/templates/" + std::to_string(i);
        for (std::size_t w = 0; w < t.weapons.size(); ++w) {
            // Ids are positions in the table: with 12 weapons 0 to 11 pass, and a 12 in the first
            // weapon of the third template is reported at /templates/2/weapons/0/gunId.
            const int id = t.weapons[w].gunId;
            if (id < 0 || id >= static_cast<int>(gameData.AllWeapons.size()))
                r.fail(at + "/weapons/" + std::to_string(w) + "/gunId",
                       "no weapon of the table has id " + std::to_string(id));
        }
        // A template without grenades may leave the weapon name unset or unknown, since the name
        // is looked up only for a count above 0.
        if (t.grenades > 0 && gameData.GetWeaponID(t.grenadeWeapon) < 0)
            r.fail(at + "/grenadeWeapon",
                   "no weapon of the table is named \"" + t.grenadeWeapon + "\"");
    }
    return out;
}

const kx_BotTemplates& kx_BotTemplates::Instance() {
    State& s = *g_state;
    if (!s.loaded) {
        engine::World* world = engine::World::current();
        // This path only names the file in error messages; the load itself goes through
        // kAssetName.
        const std::string file = world
                                     ? (world->assetsDir() / "bots" / "BotTemplates.json").string()
                                     : "bots/BotTemplates.json";
        try {
            const kx_GameData* gameData = kx_GameData::Instance();
            if (!gameData) throw engine::AssetError(file + ": the game data is not loaded", file);
            // Assigned only after FromJson has returned, so a failed load leaves the pointer null
            // and the next call tries again.
            s.loaded = std::make_unique<kx_BotTemplates>(
                FromJson(engine::Resources::LoadJson(kAssetName), file, *gameData));
        } catch (const engine::AssetError& e) {
            engine::Log::Error(e.what());
            // The error is logged and passed on, so callers get either a complete set or an
            // exception, never an empty one in place of a failure.
            throw;
        }
    }
    return *s.loaded;
}

const kx_BotTemplate* kx_BotTemplates::Find(std::string_view name) const {
    // The match is exact, and with duplicate names the first template wins. The pointer leads into
    // the templates vector and is valid only while that vector is unchanged; null means no such
    // name.
    for (const kx_BotTemplate& t : templates)
        if (t.name == name) return &t;
    return nullptr;
}
