// Reading the weapons' authored scene data and the load-time checks that keep a bad value
// from reaching the guns (a magazine of 0 would divide, a spread range upside down would
// clamp everything to its maximum).
#include "weapons/kx_weapon_template.h"

#include <memory>

#include "core/kx_game_data.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {

// The resource name Instance loads by; the file path built there serves the error messages.
constexpr std::string_view kAssetName = "WeaponTemplates";

// Vectors are authored as [x, y] or [x, y, z].
template <std::size_t N>
void readNumbers(const AssetReader& r, std::string_view key, float (&out)[N]) {
    // Marked by hand because the node is read directly here; otherwise warnUnread could report a
    // key that was in fact used.
    r.markRead(key);
    auto it = r.node().find(key);
    // A missing or null key leaves the caller's values alone, so the struct's defaults stand.
    if (it == r.node().end() || it->is_null()) return;
    const std::string path = r.path() + "/" + std::string(key);
    // The length must match exactly: a Vector3 written as [0, 1] is refused, not padded. The loop
    // below indexes N elements and depends on this check.
    if (!it->is_array() || it->size() != N)
        r.fail(path, "expected a list of " + std::to_string(N) + " numbers, found " +
                         AssetReader::describe(*it));
    for (std::size_t i = 0; i < N; ++i) {
        if (!(*it)[i].is_number())
            r.fail(path + "/" + std::to_string(i),
                   "expected a number, found " + AssetReader::describe((*it)[i]));
        out[i] = (*it)[i].get<float>();
    }
}

void readVector(const AssetReader& r, std::string_view key, engine::Vector2& v) {
    // Seeded with the current value, so an absent key writes the default back unchanged.
    float n[2] = {v.x, v.y};
    readNumbers(r, key, n);
    v = {n[0], n[1]};
}

void readVector(const AssetReader& r, std::string_view key, engine::Vector3& v) {
    float n[3] = {v.x, v.y, v.z};
    readNumbers(r, key, n);
    v = {n[0], n[1], n[2]};
}

// Held per world through a pointer, where null means not loaded yet.
struct TemplatesState {
    std::unique_ptr<kx_WeaponTemplates> loaded;
};
engine::WorldLocal<TemplatesState> g_templates;

// Refuses a weapon whose value would break a gun, naming the weapon and the field.
class WeaponCheck {
  public:
    // Keeps references to the file name and the weapon, so a check must not outlive either of
    // them.
    WeaponCheck(const std::string& file, std::size_t index, const kx_WeaponTemplate& w)
        : file_(file), index_(index), weapon_(w) {}

    // Builds messages such as "WeaponTemplates.json: /Weapons/3 (unnamed): bulletsPerClip must be
    // at least 1, found 0". The index still finds the entry when its name is empty.
    [[noreturn]] void fail(std::string_view field, const std::string& what) const {
        throw engine::AssetError(file_ + ": /Weapons/" + std::to_string(index_) + " (" +
                                     (weapon_.Name.empty() ? "unnamed" : weapon_.Name) +
                                     "): " + std::string(field) + " " + what,
                                 file_);
    }
    void positive(std::string_view field, float v) const {
        // Written as a negated comparison so that NaN, which fails every comparison, is refused
        // too. notNegative does the same.
        if (!(v > 0.0f)) fail(field, "must be above 0, found " + number(v));
    }
    void atLeastOne(std::string_view field, int v) const {
        if (v < 1) fail(field, "must be at least 1, found " + std::to_string(v));
    }
    void notNegative(std::string_view field, float v) const {
        if (!(v >= 0.0f)) fail(field, "must not be negative, found " + number(v));
    }

  private:
    // Trims the six decimals of to_string for messages: 0.5 goes from "0.500000" to "0.5", and 3
    // from "3.000000" through "3." to "3".
    static std::string number(float v) {
        std::string s = std::to_string(v);
        while (s.size() > 1 && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    const std::string& file_;
    std::size_t index_;
    const kx_WeaponTemplate& weapon_;
};

// The gun types whose blast radius must be above 0 in check.
bool explodes(GunType type) { return type == GunType::Grenade || type == GunType::Launcher; }

// Stops at the first bad value, so an asset with several faults shows them one load at a time.
// Values from the game data's weapon table are checked here as well, since a gun uses both halves
// together.
void check(const std::string& file, std::size_t index, const kx_WeaponTemplate& w,
           const kx_GameData& gameData) {
    const WeaponCheck c(file, index, w);
    // Must come first, because GunID indexes the table on the next step. An entry that leaves
    // GunID out keeps the default -1 and is refused here.
    if (w.GunID < 0 || w.GunID >= static_cast<int>(gameData.AllWeapons.size()))
        c.fail("GunID", "must name a weapon of the weapon table (0 to " +
                            std::to_string(static_cast<int>(gameData.AllWeapons.size()) - 1) +
                            "), found " + std::to_string(w.GunID));
    const kx_GunInfo& info = gameData.AllWeapons[static_cast<std::size_t>(w.GunID)];
    // The comparison is exact, including case. It catches an entry whose id was changed without
    // its name, or the other way round.
    if (w.Name != info.Name)
        c.fail("Name", "must be the weapon table's name for GunID " + std::to_string(w.GunID) +
                           " (\"" + info.Name + "\")");
    c.atLeastOne("bulletsPerClip", w.bulletsPerClip);
    // The counts are cast to float to share one check; 0 spare clips is allowed, unlike an empty
    // magazine size.
    c.notNegative("numberOfClips", static_cast<float>(w.numberOfClips));
    c.notNegative("maxNumberOfClips", static_cast<float>(w.maxNumberOfClips));
    // FireRate and ReloadTime come from the weapon table, so when this names a bad one, the value
    // to correct is there and not in the template asset.
    c.positive("FireRate", info.FireRate);
    c.notNegative("ReloadTime", info.ReloadTime);
    c.atLeastOne("pelletsPerShot", w.pelletsPerShot);
    c.atLeastOne("roundsPerBurst", w.roundsPerBurst);
    c.notNegative("lagBetweenBurst", w.lagBetweenBurst);
    c.positive("bulletSpeed", w.bulletSpeed);
    // Equal ends are allowed and give a fixed spread. With the order settled here, checking the
    // minimum against 0 below covers the maximum too.
    if (w.spreadMinMax.x > w.spreadMinMax.y)
        c.fail("spreadMinMax", "minimum must not be above the maximum");
    c.notNegative("spreadMinMax", w.spreadMinMax.x);
    // InsertSpeed is checked here, while the other three speeds are checked as the clips are read.
    // A weapon without clips skips it.
    if (w.clips) c.positive("InsertSpeed", w.clips->InsertSpeed);
    if (explodes(info.Type)) {
        // A launcher keeps its radius on the weapon, a thrown weapon on its projectile. A missing
        // projectile counts as radius 0 and is refused.
        const float radius = info.Type == GunType::Launcher
                                 ? w.explosionRadius
                                 : (w.projectile ? w.projectile->explosionRadius : 0.0f);
        c.positive(
            info.Type == GunType::Launcher ? "explosionRadius" : "projectile/explosionRadius",
            radius);
    }
    if (info.Type == GunType::Grenade && !w.projectile)
        c.fail("projectile", "is needed by a thrown weapon");
    // Compares the throw delay with the clip's real playing time. A 1.2 s FireAim at FireSpeed 1.5
    // lasts 0.8 s, so the default DelayFire of 0.85 is refused. A length of 0 means no clip, so
    // nothing is compared. The division relies on FireSpeed having been checked above 0 during
    // reading.
    if (info.Type == GunType::Grenade && w.clips && w.clips->FireAim > 0.0f &&
        w.DelayFire > w.clips->FireAim / w.clips->FireSpeed)
        c.fail("DelayFire", "must not outlast the throw clip (a quick throw would never leave)");
    // Leaving the key out keeps the default "bullet"; this catches a name authored as empty.
    if (w.BulletName.empty()) c.fail("BulletName", "must name a pool");
}

}  // namespace

void kx_WeaponSound::readFrom(const AssetReader& r) {
    r.field("name", name);
    r.field("length", length);
    // A length of 0 passes, which is also what a sound without the key gets.
    if (length < 0.0f) r.fail(r.path() + "/length", "must not be negative");
}

void kx_WeaponClipEvent::readFrom(const AssetReader& r) {
    r.field("clip", clip);
    r.field("time", time);
    r.field("function", function);
    r.field("int", intParameter);
    // The default is empty, so an event has to name its function; clip and time may be left out.
    if (function.empty()) r.fail(r.path() + "/function", "must name the called hook");
    if (time < 0.0f) r.fail(r.path() + "/time", "must not be negative");
}

void kx_WeaponClips::readFrom(const AssetReader& r) {
    r.field("type", type);
    r.field("Draw", Draw);
    r.field("Hide", Hide);
    r.field("Fire", Fire);
    r.field("FireAim", FireAim);
    r.field("Reload", Reload);
    r.field("Idle", Idle);
    r.field("StartReload", StartReload);
    r.field("Insert", Insert);
    r.field("AfterReload", AfterReload);
    r.field("QuickFire", QuickFire);
    r.field("Walk", Walk);
    r.field("Run", Run);
    r.field("FireSpeed", FireSpeed);
    r.field("DrawSpeed", DrawSpeed);
    r.field("HideSpeed", HideSpeed);
    r.field("InsertSpeed", InsertSpeed);
    r.field("DrawAfterFire", DrawAfterFire);
    r.field("AnimatedMovements", AnimatedMovements);
    r.field("events", events);
    // These speeds default to 1, so only an authored 0, negative or NaN value fails. Clip lengths
    // aren't checked here, as 0 stands for a missing clip.
    const auto speed = [&](const char* key, float v) {
        if (!(v > 0.0f)) r.fail(r.path() + "/" + key, "must be above 0");
    };
    speed("FireSpeed", FireSpeed);
    speed("DrawSpeed", DrawSpeed);
    speed("HideSpeed", HideSpeed);
}

void kx_WeaponProjectile::readFrom(const AssetReader& r) {
    r.field("type", type);
    r.field("OnHit", OnHit);
    r.field("TimeToExploit", TimeToExploit);
    r.field("speed", speed);
    r.field("explosionRadius", explosionRadius);
    r.field("DisappearIn", DisappearIn);
    // 0 is accepted. The blast radius is left to check, which knows the gun's type and whether it
    // needs one.
    if (TimeToExploit < 0) r.fail(r.path() + "/TimeToExploit", "must not be negative");
}

// Only reads: fields left out keep the defaults from the struct, and rules that span several
// fields or need the weapon table wait for check. A new field needs a line here as well as its
// member.
void kx_WeaponTemplate::readFrom(const AssetReader& r) {
    r.field("Name", Name);
    r.field("GunID", GunID);
    r.field("bulletsPerClip", bulletsPerClip);
    r.field("numberOfClips", numberOfClips);
    r.field("maxNumberOfClips", maxNumberOfClips);
    r.field("reloadPer", reloadPer);
    r.field("AutoReload", AutoReload);
    r.field("HaveInfinityAmmo", HaveInfinityAmmo);
    r.field("canBeTakenWhenIsEmpty", canBeTakenWhenIsEmpty);
    r.field("m_AllowQuickFire", m_AllowQuickFire);
    r.field("pelletsPerShot", pelletsPerShot);
    r.field("roundsPerBurst", roundsPerBurst);
    r.field("lagBetweenBurst", lagBetweenBurst);
    r.field("delayForSecondFireSound", delayForSecondFireSound);
    r.field("CanAuto", CanAuto);
    r.field("CanSemi", CanSemi);
    r.field("CanSingle", CanSingle);
    r.field("bulletSpeed", bulletSpeed);
    r.field("impactForce", impactForce);
    r.field("BulletName", BulletName);
    r.field("bulletInstanceMethod", bulletInstanceMethod);
    readVector(r, "spreadMinMax", spreadMinMax);
    r.field("spreadAimMultiplier", spreadAimMultiplier);
    r.field("spreadPerSecond", spreadPerSecond);
    r.field("decreaseSpreadPerSec", decreaseSpreadPerSec);
    readVector(r, "DefaultPos", DefaultPos);
    readVector(r, "AimPosition", AimPosition);
    r.field("useSmooth", useSmooth);
    r.field("AimSmooth", AimSmooth);
    r.field("aimZoom", aimZoom);
    r.field("BlockAimFoV", BlockAimFoV);
    r.field("AimSwayAmount", AimSwayAmount);
    r.field("RecoilAmount", RecoilAmount);
    r.field("RecoilSpeed", RecoilSpeed);
    r.field("CrossHairScale", CrossHairScale);
    r.field("sniperScope", sniperScope);
    r.field("DelayFire", DelayFire);
    r.field("ThrowByAnimation", ThrowByAnimation);
    r.field("OnAmmoLauncher", OnAmmoLauncher);
    // Optional, so its absence stays distinct from a projectile made of defaults; check relies on
    // that difference.
    r.field("projectile", projectile);
    r.field("explosionRadius", explosionRadius);
    r.field("TakeSound", TakeSound);
    r.field("FireSound", FireSound);
    r.field("DryFireSound", DryFireSound);
    r.field("ReloadSound", ReloadSound);
    r.field("ReloadSound2", ReloadSound2);
    r.field("ReloadSound3", ReloadSound3);
    r.field("SoundReloadByAnim", SoundReloadByAnim);
    r.field("clips", clips);
}

void kx_DefaultLoadouts::readFrom(const AssetReader& r) {
    r.field("Assault", Assault);
    r.field("Engineer", Engineer);
    r.field("Recon", Recon);
    r.field("Support", Support);
}

void kx_WeaponTemplates::readFrom(const AssetReader& r) {
    r.field("Loadouts", Loadouts);
    r.field("Weapons", Weapons);
}

// Reads the whole asset first, then checks the loadouts and then the weapons. The table is
// returned only if everything passes, so a caller can't receive a half-checked one.
kx_WeaponTemplates kx_WeaponTemplates::FromJson(const nlohmann::json& asset,
                                                const std::string& file,
                                                const kx_GameData& gameData) {
    kx_WeaponTemplates table;
    const AssetReader reader(asset, file);
    table.readFrom(reader);
    // Has to follow readFrom, because a key counts as unread until something has read it.
    reader.warnUnread();
    const auto loadout = [&](const char* name, const std::vector<int>& ids) {
        const std::string path = file + ": /Loadouts/" + name;
        // An empty or absent list is accepted; whoever uses the loadout must handle that case.
        if (ids.empty()) return;
        // Otherwise exactly four ids are needed, each from -1 up to the last table index. With 20
        // weapons, -1 and 19 pass, while -2 and 20 are refused.
        if (ids.size() != 4) throw engine::AssetError(path + " must list 4 weapon ids", file);
        for (int id : ids)
            if (id < -1 || id >= static_cast<int>(gameData.AllWeapons.size()))
                throw engine::AssetError(
                    path + " names weapon " + std::to_string(id) + ", outside the weapon table",
                    file);
    };
    loadout("Assault", table.Loadouts.Assault);
    loadout("Engineer", table.Loadouts.Engineer);
    loadout("Recon", table.Loadouts.Recon);
    loadout("Support", table.Loadouts.Support);
    for (std::size_t i = 0; i < table.Weapons.size(); ++i) {
        check(file, i, table.Weapons[i], gameData);
        // Compares with earlier entries only, so each pair is tested once and the error is raised
        // on the later entry, pointing back at the first. If entries 2 and 5 share an id, the
        // message is about 5 and mentions 2.
        for (std::size_t j = 0; j < i; ++j)
            if (table.Weapons[j].GunID == table.Weapons[i].GunID)
                WeaponCheck(file, i, table.Weapons[i])
                    .fail("GunID", "is authored twice (also /Weapons/" + std::to_string(j) + ")");
    }
    return table;
}

// Loads on the first call in each world and returns the same table afterwards. The reference
// belongs to that world's state and must not be kept beyond it.
const kx_WeaponTemplates& kx_WeaponTemplates::Instance() {
    TemplatesState& s = *g_templates;
    if (!s.loaded) {
        const kx_GameData* gameData = kx_GameData::Instance();
        engine::World* world = engine::World::current();
        const std::string file =
            world ? (world->assetsDir() / "WeaponTemplates.json").string() : "WeaponTemplates.json";
        try {
            // The game data must be loaded before the first call, since the checks compare against
            // its weapon table.
            if (!gameData) throw engine::AssetError(file + ": the game data is not loaded", file);
            const nlohmann::json& asset = engine::Resources::LoadJson(kAssetName);
            // Stored only after FromJson succeeds. On failure the state stays empty, so the next
            // call tries the load again.
            s.loaded = std::make_unique<kx_WeaponTemplates>(FromJson(asset, file, *gameData));
        } catch (const engine::AssetError& e) {
            engine::Log::Error(e.what());
            // Logged here and passed on, so the caller still has to deal with the failure.
            throw;
        }
    }
    return *s.loaded;
}

// Ids are unique in a table built by FromJson, so the first match is the only one. The pointer
// leads into Weapons and is invalidated if that vector changes; null means no template has this
// id.
const kx_WeaponTemplate* kx_WeaponTemplates::Find(int gunID) const {
    for (const kx_WeaponTemplate& w : Weapons)
        if (w.GunID == gunID) return &w;
    return nullptr;
}

// Exact, case-sensitive match that returns the first hit, or null when no name fits.
const kx_WeaponTemplate* kx_WeaponTemplates::Find(std::string_view name) const {
    for (const kx_WeaponTemplate& w : Weapons)
        if (w.Name == name) return &w;
    return nullptr;
}
