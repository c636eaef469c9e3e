// The player's map hooks, chained after the hooks already installed.
#include "game/player_scene_hooks.h"

#include <set>

#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "game/level_item_templates.h"
#include "game/player_template.h"
#include "periphery/kx_player_hud.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "player/kx_ammo.h"
#include "player/kx_damage_area.h"
#include "player/kx_death_zone.h"
#include "player/kx_drop_dispacher.h"
#include "player/kx_gun_pick_up.h"
#include "player/kx_gun_pick_up_manager.h"
#include "player/kx_item_manager.h"
#include "player/kx_jump_platform.h"
#include "player/kx_ladder.h"
#include "player/kx_medical_kit.h"

namespace game {

// Chains callbacks onto the map hooks so that a built map becomes playable. The item hooks each
// add a behaviour to the object of one map record and copy the record's values into it. The built
// hook then runs with the map's root and supplies what the scene shares: item templates, object
// pool, pick-up and item managers, drops and HUD. The player templates are registered before any
// hook is chained.
void InstallPlayerHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    // The set is keyed by the address of the hooks object. Without this return a second install
    // would chain everything again, and a ladder, for example, would get two kx_Ladder components.
    if (!installed.insert(&hooks).second) return;
    RegisterPlayerTemplates();
    ChainHook(hooks.ladder, [](engine::GameObject& go, const MapLadder&) {
        go.AddComponent<Korvo::Runtime::Level::kx_Ladder>();
    });
    ChainHook(hooks.jumpPad, [](engine::GameObject& go, const MapJumpPad& pad) {
        go.AddComponent<Korvo::Runtime::Level::kx_JumpPlatform>().JumpForce = pad.force;
    });
    ChainHook(hooks.pickup, [](engine::GameObject& go, const MapPickup& p) {
        // The record's kind decides which of its fields are read: a weapon takes the gun id,
        // bullets and clips, a medical kit the health, ammunition the bullets and projectiles.
        switch (p.kind) {
            case MapPickupKind::Weapon: {
                auto& pickup = go.AddComponent<kx_GunPickUp>();
                pickup.GunID = p.gunId;
                pickup.Info = {p.bullets, p.clips};
                pickup.AutoDestroy = false;  // placed in the level: it stays until taken
                pickup.m_DetectMode = p.triggerMode ? DetectMode::Trigger : DetectMode::Raycast;
                break;
            }
            case MapPickupKind::MedicalKit: {
                auto& kit = go.AddComponent<kx_MedicalKit>();
                kit.health = p.health;
                kit.autoRespawn = p.autoRespawn;
                kit.isSceneItem = true;
                kit.m_itemName = p.name;  // the same on every client
                break;
            }
            case MapPickupKind::Ammo: {
                auto& box = go.AddComponent<kx_Ammo>();
                box.Bullets = p.bullets;
                box.Projectiles = p.projectiles;
                box.isGlobal = p.isGlobal;
                box.ForGun = p.forGun;
                box.autoRespawn = p.autoRespawn;
                box.isSceneItem = true;
                box.m_itemName = p.name;
                break;
            }
        }
    });
    ChainHook(hooks.deathZone, [](engine::GameObject& go, const MapDeathZone& d) {
        auto& zone = go.AddComponent<kx_DeathZone>();
        zone.instaKill = d.instaKill;
        // Two separate fields whose names differ only in case; both start from the map's value.
        zone.countDown = zone.CountDown = d.countDown;
    });
    ChainHook(hooks.damageArea, [](engine::GameObject& go, const MapDamageArea& d) {
        auto& area = go.AddComponent<kx_DamageArea>();
        area.Damage = d.damage;
        area.m_Type = d.repeating ? AreaType::Repeting : AreaType::OneTime;
    });
    ChainHook(hooks.built, [](engine::GameObject& root, const MapData&) {
        engine::World& world = root.world();
        // Creates an object under the map's root; passing false keeps its local transform as it is
        // instead of preserving its world position.
        auto place = [&](const char* name) -> engine::GameObject& {
            engine::GameObject& go = engine::GameObject::Create(world, name);
            go.transform().setParent(&root.transform(), false);
            return go;
        };
        // The number of weapons in the table sets the argument, so without game data this step is
        // skipped.
        if (kx_GameData* data = kx_GameData::Instance())
            RegisterLevelItemTemplates(static_cast<int>(data->AllWeapons.size()));
        // An existing instance is kept as it is, and the same holds for the two managers and the
        // HUD below.
        if (!kx_ObjectPooling::Instance()) {
            auto& pool = place("ObjectPooling").AddComponent<kx_ObjectPooling>();
            // The entry has to be in the list before RegisterPools() runs, since that call works
            // from what is there.
            pool.pooledPrefabs.push_back({"deathicon", std::string(kDeathIconTemplate), 4});
            pool.RegisterPools();
        }
        if (!kx_GunPickUpManager::Instance())
            place("GunPickUpManager").AddComponent<kx_GunPickUpManager>();
        if (!kx_ItemManager::Instance()) {
            auto& items = place("ItemManager").AddComponent<kx_ItemManager>();
            items.networkItemsPrefabs = {std::string(kMedicalKitDrop), std::string(kAmmoDrop)};
        }
        // Made for each built map, with no check for an existing instance. Its two drops use the
        // same template names that the item manager is given above.
        auto& drops = place("DropDispacher").AddComponent<kx_DropDispacher>();
        drops.AvailableDrops = {{"Medical", std::string(kMedicalKitDrop)},
                                {"Ammo", std::string(kAmmoDrop)}};
        // Created in the world itself, not under the map's root like the objects above.
        if (!kx_PlayerHUD::Instance()) kx_PlayerHUD::Create(world);
    });
}

}  // namespace game
