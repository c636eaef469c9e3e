// The weapons in the player templates and in map scenes.
#include "game/weapon_parts.h"

#include <mutex>

#include "core/kx_object_pooling.h"
#include "game/player_template.h"
#include "periphery/kx_weapon_hud.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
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

void addWeapons(const PlayerTemplateParts& parts) {
    if (!parts.root || !parts.references || !parts.weaponRoot) return;
    kx_PlayerReferences& refs = *parts.references;
    parts.root->AddComponent<kx_PlayerWeaponOwner>().references = &refs;
    if (engine::Camera* camera = refs.playerCamera.get())
        refs.recoil = &camera->gameObject().AddComponent<kx_Recoil>();
    kx_GunManager& manager = kx_WeaponPrefabs::BuildWeaponRig(parts.weaponRoot->gameObject());
    refs.gunManager = &manager;
    refs.weaponBob = manager.GetComponent<kx_WeaponBob>();
    refs.weaponSway = manager.gameObject().GetComponentInChildren<kx_WeaponSway>(true);
    if (parts.netGunsRoot && parts.network)
        kx_WeaponPrefabs::BuildThirdPersonWeapons(parts.netGunsRoot->gameObject(), manager,
                                                  *parts.network);
}

}  // namespace

void InstallWeaponParts() {
    static std::once_flag once;
    std::call_once(once, [] { PlayerTemplateHooks().push_back(addWeapons); });
}

void PlaceWeaponObjects(engine::World& world, kx_ObjectPooling& pool) {
    kx_WeaponPrefabs::AddPools(pool);
    if (!kx_WeaponHUD::Instance()) kx_WeaponHUD::Create(world);
}

}  // namespace game
