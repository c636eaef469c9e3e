// Assembling a bot object from its template's authored data.
#include "game/bot_template.h"

#include <mutex>
#include <set>

#include "bots/kx_ai_animation.h"
#include "bots/kx_ai_hit_box.h"
#include "bots/kx_ai_shooter_agent.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_network.h"
#include "bots/kx_ai_shooter_references.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "bots/kx_ai_weapon.h"
#include "bots/kx_bot_name_label.h"
#include "bots/kx_bot_templates.h"
#include "core/kx_game_data.h"
#include "periphery/kx_mini_map_item.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/particles.h"
#include "platform/engine/scene.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/body_rig.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "weapons/kx_weapon_template.h"
#include "weapons/weapon_prefabs.h"

namespace game {

namespace {

using engine::GameObject;
using engine::Vector3;

constexpr float kBodyHeight = 1.8f;
const Vector3 kAimPoint{0.0f, 1.3f, 0.0f};     // the chest: where others aim
const Vector3 kWeaponsAt{0.25f, 1.35f, 0.3f};  // the weapon held at the shoulder
const Vector3 kGrenadeAt{0.3f, 1.6f, 0.3f};
// Relative to the weapon model, not to the bot. The model sits at the origin of the weapons
// object, so the muzzle ends up at (0.25, 1.35, 0.8) in the bot's own space.
const Vector3 kMuzzle{0.0f, 0.0f, 0.5f};

// The object is parented without keeping its world position, and its local position is set
// afterwards, so the offset is measured from the parent wherever the bot stands.
GameObject& child(GameObject& parent, const std::string& name, Vector3 local = {}) {
    GameObject& go = GameObject::Create(parent.world(), name);
    go.transform().setParent(&parent.transform(), false);
    go.transform().setLocalPosition(local);
    return go;
}

// A sound that is not present gives a null clip, so code that plays these clips must expect null.
engine::AudioClipRef clip(const kx_WeaponSound& s) {
    return s.present() ? engine::AudioClip::Create(s.name, s.length) : nullptr;
}

}  // namespace

// Adds the components to the given root as it goes and undoes nothing on failure. When it returns
// false the root is half built, and the caller has to destroy it.
bool BuildBot(GameObject& root, const kx_BotTemplate& def) {
    // May be null. The grenade's gun ID then keeps its default and each weapon model is simply
    // named "Weapon", but the bot is still built.
    const kx_GameData* data = kx_GameData::Instance();
    root.setLayer(physics::kBotLayer);
    auto& view = root.AddComponent<net::NetworkView>();
    (void)view;
    auto& refs = root.AddComponent<kx_AIShooterReferences>();
    auto& agent = root.AddComponent<nav::NavMeshAgent>();
    agent.setSpeed(def.soldier.walkSpeed);
    agent.setAcceleration(16.0f);
    auto& brain = root.AddComponent<kx_AIShooterAgent>();
    brain.behaviorSettings = def.behavior;
    brain.soldierSettings = def.soldier;
    brain.updatePlayersEach = def.updatePlayersEach;
    auto& health = root.AddComponent<kx_AIShooterHealth>();
    health.Health = def.health;
    auto& weapon = root.AddComponent<kx_AIShooterWeapon>();
    weapon.Grenades = def.grenades;
    weapon.GrenadeSpeed = def.grenadeSpeed;
    weapon.MinumumDistanceForGranades = def.minimumDistanceForGrenades;
    weapon.ForceFireWhenTargetClose = def.forceFireWhenTargetClose;
    if (data) weapon.GrenadeGunID = data->GetWeaponID(def.grenadeWeapon);
    // The grenade prefab is set only when the named weapon has a template with a projectile.
    // Otherwise the field keeps its default.
    if (const kx_WeaponTemplate* grenade = kx_WeaponTemplates::Instance().Find(def.grenadeWeapon);
        grenade && grenade->projectile)
        weapon.Grenade = kx_WeaponPrefabs::ProjectileTemplate(*grenade);
    auto& network = root.AddComponent<kx_AIShooterNetwork>();
    auto& source = root.AddComponent<engine::AudioSource>();
    source.playOnAwake = false;
    auto& label = root.AddComponent<kx_BotNameLabel>();
    auto& marker = root.AddComponent<kx_MiniMapItem>();
    marker.Icon = "minimap.bot";

    // The body: bones tagged "AI" on the bots' layer, kinematic until the bot dies.
    GameObject& body = child(root, "Body");
    physics::BodyRigDesc shape = physics::DefaultHumanoid(kBodyHeight);
    // The tag and layer go into the description before the rig is built from it, so they apply to
    // the bones as Build makes them.
    shape.tag = "AI";
    shape.layer = physics::kBotLayer;
    physics::BodyRig& rig = physics::BodyRig::Build(body, shape);
    auto& animator = body.AddComponent<engine::Animator>();
    animator.setController(engine::AnimatorController::Load(kBotBodyAnimator));
    auto& animation = body.AddComponent<kx_AIAnimation>();
    animation.Anim = &animator;
    animation.Rig = &rig;
    for (const physics::BodyRig::Bone& b : rig.bones()) {
        // Bones without a collider get no hit box. The three lists below grow together, so one
        // index means the same bone in each of them.
        if (!b.collider) continue;
        auto& box = b.collider->gameObject().AddComponent<kx_AIHitBox>();
        box.AI = &health;
        box.m_Collider = b.collider;
        box.isHead = b.id == physics::HumanBone::Head;
        // The ID is the list's size before the box is added, so it equals the box's index. It
        // counts boxes, not bones: if the third bone has no collider, the fourth gets ID 2.
        box.ID = static_cast<int>(animation.HitBoxes.size());
        animation.HitBoxes.push_back(&box);
        animation.mRigidBody.push_back(b.body);
        refs.m_allColliders.push_back(b.collider);
    }
    if (std::none_of(animation.HitBoxes.begin(), animation.HitBoxes.end(),
                     [](const kx_AIHitBox* h) { return h->isHead; })) {
        engine::Log::Error("The bot template '" + def.name + "' could not be built: no head box");
        return false;
    }

    GameObject& aim = child(root, "AimTarget", kAimPoint);
    GameObject& weapons = child(root, "Weapons", kWeaponsAt);
    for (const kx_BotWeaponTemplate& w : def.weapons) {
        const std::string name = data ? data->GetWeapon(w.gunId).Name : "Weapon";
        GameObject& model = child(weapons, name);
        auto& aiWeapon = model.AddComponent<Korvo::Runtime::AI::kx_AIWeapon>();
        aiWeapon.GunID = w.gunId;
        aiWeapon.Bullets = w.bullets;
        aiWeapon.bulletsPerShot = w.bulletsPerShot;
        aiWeapon.maxFollowingShots = w.maxFollowingShots;
        aiWeapon.fireSound = clip(w.fireSound);
        // Null clips are added too, which keeps each sound at the same index as in the template.
        for (const kx_WeaponSound& s : w.reloadSounds) aiWeapon.reloadSounds.push_back(clip(s));
        GameObject& muzzle = child(model, "FirePoint", kMuzzle);
        aiWeapon.FirePoint = &muzzle.transform();
        auto& flash = muzzle.AddComponent<engine::ParticleSystem>();
        // Activating the model must not set off a flash by itself, since the model is switched on
        // when the weapon is chosen, not when it fires.
        flash.main.playOnAwake = false;
        flash.main.loop = false;
        flash.main.duration = 0.05f;
        aiWeapon.MuzzleFlash = &flash;
        weapon.aiWeapons.emplace_back(&aiWeapon);
        model.SetActive(false);  // shown once the master chose it
    }
    GameObject& grenadePoint = child(root, "GrenadeFirePoint", kGrenadeAt);

    // The cross references are set last because they point to components created at different
    // stages above. They are plain pointers within one bot, so none of these parts may be
    // destroyed on its own while the others still use it.
    refs.aiShooter = &brain;
    refs.shooterHealth = &health;
    refs.shooterNetwork = &network;
    refs.shooterWeapon = &weapon;
    refs.aiAnimation = &animation;
    refs.namePlateDrawer = &label;
    refs.Agent = &agent;
    brain.aimTarget = &aim.transform();
    brain.Anim = &animator;
    weapon.Anim = &animator;
    weapon.FireSource = &source;
    weapon.GrenadeFirePoint = &grenadePoint.transform();
    weapon.miniMapItem = &marker;
    animation.References = &refs;
    return true;
}

// May be called again for each map. Without game data it returns before recording anything, so a
// later call can still register the names.
void RegisterBotTemplates() {
    static std::mutex mutex;
    static std::set<std::string> registered;  // process-wide, like the registry itself
    const kx_GameData* data = kx_GameData::Instance();
    if (!data) return;
    std::lock_guard<std::mutex> lock(mutex);
    for (Team team : {Team::Team1, Team::Team2}) {
        const std::string name = team == Team::Team2 ? data->BotTeam2 : data->BotTeam1;
        // A name is registered once. If both teams use the same name, only the Team1 entry exists,
        // and its fallback below looks for Team1 templates.
        if (name.empty() || !registered.insert(name).second) continue;
        // The team and name are copied because the builder runs long after this loop has ended.
        engine::PrefabRegistry::add(name, [team, name](GameObject& root) {
            const kx_BotTemplates& all = kx_BotTemplates::Instance();
            const kx_BotTemplate* def = all.Find(name);
            // The template is looked up each time a bot is made, not at registration. If the name
            // is unknown, a template of the same team stands in; the loop does not stop at a
            // match, so the last one in the list wins.
            if (!def)
                for (const kx_BotTemplate& t : all.templates)
                    if (t.team == team) def = &t;
            if (!def) {
                engine::Log::Error("No bot template is authored for '" + name + "'");
                engine::DestroyImmediate(&root);
                return;
            }
            // Removes the half-built object, so no bot without a head box stays in the world.
            if (!BuildBot(root, *def)) engine::DestroyImmediate(&root);
        });
    }
}

}  // namespace game
