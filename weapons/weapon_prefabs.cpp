// The weapons' objects built from their authored data, and the pools of a map scene.
#include "weapons/weapon_prefabs.h"

#include <algorithm>
#include <cmath>

#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/material.h"
#include "platform/engine/particles.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/rigidbody.h"
#include "player/kx_damage_area.h"
#include "player/kx_network_gun.h"
#include "player/kx_player_network.h"
#include "weapons/decal_destroyer.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_explosion_damage.h"
#include "weapons/kx_first_person_gun_link.h"
#include "weapons/kx_grenade_launcher.h"
#include "weapons/kx_grenade_launcher_projectile.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_gun_manager_link.h"
#include "weapons/kx_projectile.h"
#include "weapons/kx_sniper_scope.h"
#include "weapons/kx_weapon_animation.h"
#include "weapons/kx_weapon_bob.h"
#include "weapons/kx_weapon_sway.h"
#include "weapons/kx_weapon_template.h"

using engine::GameObject;
using engine::Vector3;

namespace {

// Decal pools by surface, and how long each kind of mark stays.
struct DecalKind {
    // The pool key goes to the scene's pool and the prefab name to the scene manager. AddPools
    // pairs the two, so Register must have added the prefab under the same name.
    const char* pool;
    const char* prefab;
    float lifeTime;
};
constexpr DecalKind kDecals[] = {
    {"decal", "Decal", 5.0f},          {"decalw", "DecalWood", 5.0f},
    {"decalc", "DecalConcrete", 5.0f}, {"decalm", "DecalMetal", 5.0f},
    {"decals", "DecalSoil", 5.0f},     {"decalwt", "DecalWater", 2.0f},
    {"blood", "Blood", 2.0f},
};
// Not multiplied by the number of players, unlike bullets and rockets: the seven kinds above ask
// for 7 * 48 = 336 objects whatever the room size.
constexpr int kDecalsPerPool = 48;
constexpr int kRocketsPerPlayer = 2;
// A molotov's fire burns this much every second for as long as one stands in it.
constexpr int kMolotovBurnPerSecond = 8;

GameObject& child(GameObject& parent, const char* name, Vector3 localPosition = {}) {
    GameObject& go = GameObject::Create(parent.world(), name);
    go.transform().setParent(&parent.transform(), false);
    go.transform().setLocalPosition(localPosition);
    return go;
}

// The system starts with playOnAwake off, which suits muzzle flashes and shells that wait for a
// shot. Blasts, fires and smoke must play as soon as they appear, so their builders switch it back
// on through the returned reference.
engine::ParticleSystem& effect(GameObject& go, bool loop) {
    auto& p = go.AddComponent<engine::ParticleSystem>();
    p.main.playOnAwake = false;
    p.main.loop = loop;
    p.main.duration = 0.1f;
    return p;
}

// Shared by rockets, which pass gravity as false, and thrown projectiles, which fall. Continuous
// detection matters because a body this small and fast could otherwise pass through a thin
// collider between two physics steps.
void projectileBody(GameObject& root, float radius, bool gravity) {
    root.setTag("Projectile");
    root.setLayer(physics::kProjectileLayer);
    auto& collider = root.AddComponent<physics::SphereCollider>();
    collider.setRadius(radius);
    collider.setMaterial(0.5f, 0.3f);
    auto& body = root.AddComponent<physics::Rigidbody>();
    body.setMass(0.4f);
    body.setUseGravity(gravity);
    body.setContinuous(true);
}

void blast(GameObject& root) {
    root.AddComponent<kx_ExplosionDamage>();
    effect(root, false).main.playOnAwake = true;
    root.AddComponent<engine::AudioSource>().clip = engine::AudioClip::Create("explosion", 1.5f);
}

struct Registered {
    bool done = false;
};
// One flag per world, so a second world still gets its own templates. Register enters the world's
// scope before touching it.
engine::WorldLocal<Registered> g_registered;

}  // namespace

std::string kx_WeaponPrefabs::ProjectileTemplate(const kx_WeaponTemplate& weapon) {
    return weapon.Name + " Projectile";
}

void kx_WeaponPrefabs::Register(engine::World& world) {
    engine::World::Scope scope(world);
    // AddPools calls this on every use, so a repeat call for the same world must return before
    // adding the same names again.
    if (g_registered->done) return;
    g_registered->done = true;
    engine::SceneManager& scenes = world.scenes();
    scenes.addPrefab(kBullet, [](GameObject& root) {
        auto& bullet = root.AddComponent<kx_Bullet>();
        auto& trail = root.AddComponent<engine::TrailRenderer>();
        trail.time = 0.05f;
        bullet.Trail = &trail;
    });
    // The life time is copied into the lambda, which runs later, whenever the scene manager builds
    // the template.
    for (const DecalKind& d : kDecals)
        scenes.addPrefab(d.prefab, [life = d.lifeTime](GameObject& root) {
            root.AddComponent<DecalDestroyer>().lifeTime = life;
        });
    scenes.addPrefab(kRocket, [](GameObject& root) {
        projectileBody(root, 0.1f, false);
        auto& rocket = root.AddComponent<kx_GrenadeLauncherProjectile>();
        rocket.explosionPrefab = kRocketBlast;
        // Rockets come from the "rocket" pool that AddPools sets up, so this flag has to agree
        // with that entry.
        rocket.Pooled = true;
    });
    scenes.addPrefab(kGrenadeBlast, blast);
    scenes.addPrefab(kRocketBlast, blast);
    scenes.addPrefab(kMolotovFire, [](GameObject& root) {
        auto& area = root.AddComponent<physics::SphereCollider>();
        // A trigger reports who is inside without blocking them, so players can walk into the fire
        // and be burnt by the area.
        area.setTrigger(true);
        area.setRadius(4.0f);
        auto& burn = root.AddComponent<kx_DamageArea>();
        burn.m_Type = AreaType::Repeting;
        burn.Damage = kMolotovBurnPerSecond;
        effect(root, true).main.playOnAwake = true;
        auto& life = root.AddComponent<DecalDestroyer>();
        // Fires and smoke clouds have no entry in AddPools, so they are marked as not pooled,
        // unlike the decals that use the same component.
        life.Pooled = false;
        life.lifeTime = 10.0f;
    });
    scenes.addPrefab(kSmokeCloud, [](GameObject& root) {
        effect(root, true).main.playOnAwake = true;
        auto& life = root.AddComponent<DecalDestroyer>();
        life.Pooled = false;
        life.lifeTime = 15.0f;
    });
    for (const kx_WeaponTemplate& w : kx_WeaponTemplates::Instance().Weapons) {
        if (!w.projectile) continue;
        // Copied so that the lambda below owns its data and does not depend on the template list
        // when it runs later.
        const kx_WeaponProjectile p = *w.projectile;
        scenes.addPrefab(ProjectileTemplate(w), [p](GameObject& root) {
            projectileBody(root, 0.08f, true);
            auto& projectile = root.AddComponent<kx_Projectile>();
            projectile.m_Type = p.type;
            projectile.OnHit = p.OnHit;
            projectile.TimeToExploit = p.TimeToExploit;
            projectile.speed = p.speed;
            projectile.explosionRadius = p.explosionRadius;
            projectile.explosionLifeTime = p.DisappearIn;
            // Smoke is the fallback, so a new ProjectileType would release a smoke cloud until it
            // gets a branch here.
            projectile.explosion = p.type == ProjectileType::Grenade   ? kGrenadeBlast
                                   : p.type == ProjectileType::Molotov ? kMolotovFire
                                                                       : kSmokeCloud;
        });
    }
}

// Builds the object under the weapon's authored name, which BuildThirdPersonWeapons later reuses
// for the body's copy. The template is applied to the gun first, because the type and the sounds
// are then read back from the gun rather than from the data.
kx_Gun& kx_WeaponPrefabs::BuildWeapon(GameObject& parent, const kx_WeaponTemplate& w) {
    GameObject& go = child(parent, w.Name.c_str(), w.DefaultPos);
    auto& source = go.AddComponent<engine::AudioSource>();
    source.playOnAwake = false;
    kx_Gun& gun = go.AddComponent<kx_Gun>();
    gun.ApplyTemplate(w);
    gun.Source = &source;
    const GunType type = gun.Info().Type;

    GameObject& model = child(go, "Model");
    model.AddComponent<engine::Renderer>().setSharedMaterial(
        std::make_shared<engine::Material>(w.Name, engine::Color::gray()));
    if (w.clips) {
        auto& anim = model.AddComponent<kx_WeaponAnimation>();
        anim.ApplyClips(*w.clips);
        anim.m_Fire = gun.FireSound;
        anim.Reload_1 = gun.ReloadSound;
        anim.Reload_2 = gun.ReloadSound2;
        anim.Reload_3 = gun.ReloadSound3;
    }
    GameObject& muzzle = child(go, "Muzzle", {0, 0.03f, 0.45f});
    gun.muzzlePoint = &muzzle.transform();
    gun.muzzleFlash = &effect(muzzle, false);
    GameObject& shell = child(go, "Shell", {0.05f, 0.02f, 0.1f});
    gun.shell = &effect(shell, false);
    if (w.OnAmmoLauncher) gun.OnAmmoLauncher.emplace_back(&child(go, "Round", {0, 0.03f, 0.4f}));
    if (w.sniperScope) go.AddComponent<kx_SniperScope>().OnScopeDisable.emplace_back(&model);
    // The gun holds only the template's name. Register builds that name with the same function, so
    // the two cannot drift apart.
    if (w.projectile) gun.grenade = ProjectileTemplate(w);
    if (type == GunType::Launcher) {
        auto launcher = std::make_unique<kx_GrenadeLauncher>();
        launcher->explosionRadious = w.explosionRadius;
        // The gun takes ownership of the launcher; the local pointer is empty afterwards.
        gun.WeaponBinding = std::move(launcher);
    }
    go.AddComponent<kx_FirstPersonGunLink>().gun = &gun;
    return gun;
}

// Needs a rig already filled by BuildWeaponRig, since it walks the manager's children, inactive
// ones included. Each call appends to NetworkGuns in the order the guns are found, so a second
// call for the same player would list every weapon twice.
void kx_WeaponPrefabs::BuildThirdPersonWeapons(GameObject& netGunsRoot, kx_GunManager& manager,
                                               kx_PlayerNetwork& network) {
    // The manager lists its weapons when it wakes; a template being built reads them here.
    for (kx_Gun* fp : manager.gameObject().GetComponentsInChildren<kx_Gun>(true)) {
        GameObject& go = child(netGunsRoot, fp->gameObject().name().c_str());
        auto& source = go.AddComponent<engine::AudioSource>();
        source.playOnAwake = false;
        source.spatialBlend = 1.0f;
        auto& tp = go.AddComponent<kx_NetworkGun>();
        // BuildWeapon puts this link on every weapon it makes; it is how the third-person copy
        // reaches its first-person gun.
        tp.LocalGun.reset(fp->gameObject().GetComponent<kx_FirstPersonGunLink>());
        tp.Source = &source;
        tp.Root = &netGunsRoot.transform().root();
        tp.m_PS = &network;
        GameObject& muzzle = child(go, "Muzzle", {0, 0.05f, 0.6f});
        tp.MuzzleFlash = &effect(muzzle, false);
        if (fp->Info().Type == GunType::Grenade)
            tp.DesactiveOnOffAmmo = &child(go, "Round", {0, 0.05f, 0.1f});
        go.AddComponent<engine::Renderer>().setSharedMaterial(
            std::make_shared<engine::Material>(fp->Info().Name, engine::Color::gray()));
        network.NetworkGuns.emplace_back(&tp);
    }
}

kx_GunManager& kx_WeaponPrefabs::BuildWeaponRig(GameObject& root) {
    // Built inactive: the manager wakes once its weapons and loadouts are all set.
    const bool wasActive = root.activeSelf();
    // Components added to an active object would wake at once, before the manager had its throw
    // point, weapons and loadouts.
    root.SetActive(false);
    root.AddComponent<engine::AudioSource>().playOnAwake = false;
    auto& bob = root.AddComponent<kx_WeaponBob>();
    bob.settings = kx_WeaponBobSettings::Instance();
    GameObject& sway = child(root, "Sway");
    sway.AddComponent<kx_WeaponSway>();
    // A child of the root rather than of Sway, so it does not inherit the movement of the object
    // that carries the weapons.
    GameObject& throwPoint = child(root, "ThrowPoint", {0, -0.3f, 0.8f});
    const kx_WeaponTemplates& templates = kx_WeaponTemplates::Instance();
    for (const kx_WeaponTemplate& w : templates.Weapons) BuildWeapon(sway, w);
    auto& manager = root.AddComponent<kx_GunManager>();
    manager.TrowPoint = &throwPoint.transform();
    manager.SwitchFireAudioClip = engine::AudioClip::Create("fire_mode", 0.2f);
    manager.ASource = root.GetComponent<engine::AudioSource>();
    // Copies as many ids as both sides can hold: with two authored ids, slots 0 and 1 are filled
    // and the rest keep their defaults, while ids beyond the last slot are dropped.
    const auto loadout = [](const std::vector<int>& ids) {
        kx_ClassLoadout l;
        for (std::size_t i = 0; i < ids.size() && i < l.ids.size(); ++i) l.ids[i] = ids[i];
        return l;
    };
    manager.m_AssaultClass = loadout(templates.Loadouts.Assault);
    manager.m_EngineerClass = loadout(templates.Loadouts.Engineer);
    manager.m_ReconClass = loadout(templates.Loadouts.Recon);
    manager.m_SupportClass = loadout(templates.Loadouts.Support);
    root.AddComponent<kx_GunManagerLink>().manager = &manager;
    // Puts back the state found on entry, so a root that came in inactive stays asleep until its
    // owner activates it.
    root.SetActive(wasActive);
    return manager;
}

// Takes the highest bullets-per-second of the listed weapons and multiplies it by a bullet's life.
// With a FireRate of 0.25 s and, say, a life of 2 s, that is 4 * 2 = 8, plus one: 9. If no weapon
// counts, the result is 1.
int kx_WeaponPrefabs::BulletsInFlightPerPlayer(const kx_WeaponTemplates& templates,
                                               const kx_GameData& gameData) {
    double most = 0.0;
    for (const kx_WeaponTemplate& w : templates.Weapons) {
        // GunID is an index into AllWeapons. The negative test comes first because the cast to
        // size_t below would turn -1 into a huge index.
        if (w.GunID < 0 || w.GunID >= static_cast<int>(gameData.AllWeapons.size())) continue;
        const kx_GunInfo& info = gameData.AllWeapons[static_cast<std::size_t>(w.GunID)];
        // FireRate is the divisor below, so zero or negative values are skipped.
        if (info.FireRate <= 0.0f) continue;
        double perSecond = 0.0;
        switch (info.Type) {
            case GunType::Shotgun:
                // Every pellet is a bullet of its own: 8 pellets every 0.5 s make 16 per second.
                perSecond = w.pelletsPerShot / info.FireRate;
                break;
            case GunType::Burst:
                // A burst may be held as automatic once switched to it.
                perSecond = 1.0 / info.FireRate;
                break;
            case GunType::Machinegun:
            case GunType::Pistol:
            case GunType::Sniper:
                perSecond = 1.0 / info.FireRate;
                break;
            // Launchers and grenades fall here and add nothing, as they release rockets or thrown
            // projectiles instead of bullets.
            default:
                break;
        }
        most = std::max(most, perSecond);
    }
    // The extra one covers the shot leaving just as the oldest bullet expires: at 4 per second
    // over 2 s, shots at 0, 0.25 and so on up to 2.0 make nine, not eight.
    return static_cast<int>(std::ceil(most * kx_Bullet::kLifeTime)) + 1;
}

// Registers the templates first, because the pool entries refer to them by name, and calls
// RegisterPools last, once the list is complete. Without game data the bullet count falls back to
// 64 per player, so a room of 8 asks for 512 bullets and 2 * 8 = 16 rockets. A player count of
// zero or less is treated as one.
void kx_WeaponPrefabs::AddPools(kx_ObjectPooling& pool, int players) {
    Register(pool.world());
    engine::World::Scope scope(pool.world());
    const kx_GameData* data = kx_GameData::Instance();
    const int perPlayer =
        data ? BulletsInFlightPerPlayer(kx_WeaponTemplates::Instance(), *data) : 64;
    pool.pooledPrefabs.push_back({"bullet", kBullet, perPlayer * std::max(1, players)});
    pool.pooledPrefabs.push_back({"rocket", kRocket, kRocketsPerPlayer * std::max(1, players)});
    for (const DecalKind& d : kDecals)
        pool.pooledPrefabs.push_back({d.pool, d.prefab, kDecalsPerPool});
    pool.RegisterPools();
}
