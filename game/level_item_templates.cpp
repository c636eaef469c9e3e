// Building floor weapons, kits and the supply drop's pieces.
#include "game/level_item_templates.h"

#include <mutex>

#include "platform/engine/game_object.h"
#include "platform/engine/particles.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/rigidbody.h"
#include "player/kx_ammo.h"
#include "player/kx_drop_caller.h"
#include "player/kx_drop_delivery.h"
#include "player/kx_gun_pick_up.h"
#include "player/kx_medical_kit.h"

namespace game {

namespace {

// Used for the floor weapons only; the two kits pass their own 0.7.
constexpr float kPickupRadius = 0.8f;

// The piece is created in the parent's own world, and the reference returned lets the caller add a
// component or take its transform in the same expression.
engine::GameObject& child(engine::GameObject& parent, const char* name) {
    engine::GameObject& go = engine::GameObject::Create(parent.world(), name);
    go.transform().setParent(&parent.transform(), false);
    return go;
}

// A solid body that falls and rests, with the trigger its behaviour listens on.
void bodyWithTrigger(engine::GameObject& root, engine::Vector3 size, float radius) {
    root.setLayer(physics::kPickupLayer);
    root.AddComponent<physics::BoxCollider>().setSize(size);
    // Of the two colliders only the sphere becomes a trigger. If the box were one too, nothing
    // solid would be left for the body to rest on.
    auto& trigger = root.AddComponent<physics::SphereCollider>();
    trigger.setRadius(radius);
    trigger.setTrigger(true);
    root.AddComponent<physics::Rigidbody>().setMass(2.0f);
}

}  // namespace

// The id follows the text directly, so id 3 gives "WeaponPickup3". The id is not checked: a
// negative one, or one at or above the registered count, gives a name that was not registered
// here.
std::string WeaponPickupTemplate(int gunID) { return "WeaponPickup" + std::to_string(gunID); }

void RegisterLevelItemTemplates(int weaponCount) {
    static std::once_flag once;
    // The first call decides: its weaponCount fixes the weapon templates, and a later call with a
    // larger count adds nothing. A first count of 0 still registers the kits and the drop's
    // pieces.
    std::call_once(once, [weaponCount] {
        for (int id = 0; id < weaponCount; ++id)
            engine::PrefabRegistry::add(WeaponPickupTemplate(id), [id](engine::GameObject& root) {
                // The id is captured by value because the builder can run long after the loop has
                // ended.
                bodyWithTrigger(root, {0.8f, 0.2f, 0.3f}, kPickupRadius);
                auto& pickup = root.AddComponent<kx_GunPickUp>();
                pickup.GunID = id;
                // Detection by trigger relies on the sphere that bodyWithTrigger has just added.
                pickup.m_DetectMode = DetectMode::Trigger;
            });
        engine::PrefabRegistry::add(std::string(kMedicalKitDrop), [](engine::GameObject& root) {
            bodyWithTrigger(root, {0.5f, 0.3f, 0.5f}, 0.7f);
            // A kit brought by a drop is there once and must not come back after use.
            root.AddComponent<kx_MedicalKit>().autoRespawn = false;
        });
        engine::PrefabRegistry::add(std::string(kAmmoDrop), [](engine::GameObject& root) {
            bodyWithTrigger(root, {0.5f, 0.3f, 0.5f}, 0.7f);
            root.AddComponent<kx_Ammo>().autoRespawn = false;
        });
        engine::PrefabRegistry::add("DropCaller", [](engine::GameObject& root) {
            root.setLayer(physics::kProjectileLayer);
            // Not a trigger, so the beacon collides with what it hits.
            root.AddComponent<physics::SphereCollider>().setRadius(0.1f);
            root.AddComponent<physics::Rigidbody>().setMass(0.5f);
            root.AddComponent<kx_DropCaller>();
        });
        engine::PrefabRegistry::add("DropDelivery", [](engine::GameObject& root) {
            // No collider or rigidbody is added here, unlike in the other templates; the component
            // gets transforms and a line to work with instead.
            auto& delivery = root.AddComponent<kx_DropDelivery>();
            delivery.PackageHolder = &child(root, "Package").transform();
            delivery.CircleTransform = &child(root, "Circle").transform();
            auto& line = child(root, "Line").AddComponent<engine::LineRenderer>();
            // Two points make one straight segment; their positions are left to the delivery
            // component.
            line.setPositionCount(2);
            delivery.lineRender = &line;
        });
    });
}

}  // namespace game
