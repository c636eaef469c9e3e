// The weapons in the player templates and in map scenes.
#include "game/weapon_parts.h"

#include <mutex>
#include <set>

#include "core/kx_object_pooling.h"
#include "game/player_template.h"
#include "periphery/kx_camera_shaker.h"
#include "periphery/kx_weapon_hud.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "player/kx_player_network.h"
#include "player/kx_player_references.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_player_weapon_owner.h"
#include "weapons/kx_recoil.h"
#include "weapons/kx_weapon_bob.h"
#include "weapons/kx_weapon_sway.h"
#include "weapons/weapon_prefabs.h"

namespace game {

namespace {

// Kept per world and phrased as "off", so that a world whose switch was never set gets the weapons
// by default.
struct WeaponPartsSwitch {
    bool off = false;
};
engine::WorldLocal<WeaponPartsSwitch> g_switch;

// Runs as a hook on each player template. Without a root, references or weapon root it adds
// nothing. A missing camera only leaves out the recoil and the shaker, and the third-person
// weapons need both their root and the network part.
void addWeapons(const PlayerTemplateParts& parts) {
    if (!parts.root || !parts.references || !parts.weaponRoot) return;
    if (g_switch->off) return;
    kx_PlayerReferences& refs = *parts.references;
    parts.root->AddComponent<kx_PlayerWeaponOwner>().references = &refs;
    if (engine::Camera* camera = refs.playerCamera.get()) {
        refs.recoil = &camera->gameObject().AddComponent<kx_Recoil>();
        refs.cameraShaker = &camera->gameObject().AddComponent<kx_CameraShaker>();
    }
    // Must come before the third-person weapons, which are built with this manager.
    kx_GunManager& manager = kx_WeaponPrefabs::BuildWeaponRig(parts.weaponRoot->gameObject());
    refs.gunManager = &manager;
    refs.weaponBob = manager.GetComponent<kx_WeaponBob>();
    refs.weaponSway = manager.gameObject().GetComponentInChildren<kx_WeaponSway>(true);
    if (parts.netGunsRoot && parts.network)
        kx_WeaponPrefabs::BuildThirdPersonWeapons(parts.netGunsRoot->gameObject(), manager,
                                                  *parts.network);
}

}  // namespace

// g_switch resolves to the world in scope, so the scope has to be entered before the write. The
// switch is read while a template is being built, so those already built keep what they have.
void SetWeaponPartsEnabled(engine::World& world, bool enabled) {
    engine::World::Scope scope(world);
    g_switch->off = !enabled;
}

// The hook list takes whatever is pushed onto it. Without the once flag a second call would append
// addWeapons again, and each template would get its weapons twice.
void InstallWeaponParts() {
    static std::once_flag once;
    std::call_once(once, [] { PlayerTemplateHooks().push_back(addWeapons); });
}

void InstallWeaponHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    // The set is keyed by the address of the hooks object, so different hooks objects are each
    // chained once.
    if (!installed.insert(&hooks).second) return;
    InstallWeaponParts();
    ChainHook(hooks.built, [](engine::GameObject& root, const MapData&) {
        engine::World& world = root.world();
        kx_ObjectPooling* pool = kx_ObjectPooling::Instance();
        // An earlier hook may have made the pool already. Only if there is none is one created
        // under the scene's root, so AddPools has a pool to fill either way.
        if (!pool) {
            engine::GameObject& go = engine::GameObject::Create(world, "ObjectPooling");
            go.transform().setParent(&root.transform(), false);
            pool = &go.AddComponent<kx_ObjectPooling>();
        }
        kx_WeaponPrefabs::AddPools(*pool);
        // Create is skipped while the world has a weapon HUD, so building another map scene does
        // not add a second one.
        if (!kx_WeaponHUD::Instance()) kx_WeaponHUD::Create(world);
    });
}

}  // namespace game
