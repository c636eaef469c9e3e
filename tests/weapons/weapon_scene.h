// A world for weapons: the authored game data and weapon templates, a flat floor and a
// wall, the scene's dispatcher, pool and weapon HUD, and a local player whose network sync
// and controller are a small fake. Shared by the weapon tests and benchmarks.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "core/kx_update_manager.h"
#include "fake_owner.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_weapon_hud.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_weapon_template.h"
#include "weapons/weapon_prefabs.h"

namespace weapons_test {

// Builds a small range in the constructor and gives tests the handles to act on it: equip() for a
// weapon, the fire helpers and input() for presses, step() and stepFor() to let time pass. The
// constructor also enters the world's scope, which lasts as long as the scene, so lookups through
// Instance() find this world without further setup. Assets are read below KORVO_SOURCE_DIR, or
// below the working directory when that variable is not set.
inline std::filesystem::path repoAssets() {
    const char* source = std::getenv("KORVO_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "assets";
}

// A world with a floor, a wall 30 m ahead, the HUD and a player at the origin.
class WeaponScene {
  public:
    explicit WeaponScene(std::uint64_t seed = 7, std::filesystem::path assets = repoAssets())
        : world_(std::make_unique<engine::World>(options(seed, assets))), scope_(*world_) {
        engine::GameObject::Create("Dispatcher").AddComponent<Korvo::Internal::kx_UpdateManager>();
        kx_GameData::Instance();
        engine::GameObject& floor = engine::GameObject::Create("Floor");
        floor.setTag("Concrete");
        // The box is 1 high and centred at -0.5, which puts its top face at y = 0, where the
        // player stands.
        floor.transform().setPosition({0, -0.5f, 0});
        floor.AddComponent<physics::BoxCollider>().setSize({400, 1, 400});
        engine::GameObject& wall = engine::GameObject::Create("Wall");
        wall.setTag("Wood");
        // Centred at 2 with a height of 6, the wall reaches from y = -1 to 5, so no gap is left at
        // the floor. It is 1 deep, so its near face is at z = 29.5.
        wall.transform().setPosition({0, 2, 30});
        wall.AddComponent<physics::BoxCollider>().setSize({40, 6, 1});
        engine::GameObject& poolObject = engine::GameObject::Create("Pool");
        pool = &poolObject.AddComponent<kx_ObjectPooling>();
        kx_WeaponPrefabs::AddPools(*pool, 1);
        hud = &kx_WeaponHUD::Create(world());
        crosshair = kx_Crosshair::Instance();

        engine::GameObject& player = engine::GameObject::Create("Ann");
        player.setTag("Player");
        owner = &player.AddComponent<FakeOwner>();
        auto& body = player.AddComponent<physics::CapsuleCollider>();
        // The capsule's centre is 1 above the player's origin, so the origin lies at the feet and
        // not at mid-body.
        body.setCenter({0, 1, 0});
        owner->colliders.push_back(&body);
        // Player, camera root, camera and weapon root form one chain of parents, so moving the
        // player or turning the camera carries the weapon along. The camera root sets the eye
        // height, 1.6 above the feet.
        engine::GameObject& cameraRoot = engine::GameObject::Create("CameraRoot");
        cameraRoot.transform().setParent(&player.transform(), false);
        cameraRoot.transform().setLocalPosition({0, 1.6f, 0});
        owner->cameraRoot = &cameraRoot.transform();
        cameraRig = &engine::GameObject::Create("PlayerCamera");
        cameraRig->transform().setParent(&cameraRoot.transform(), false);
        owner->camera = &cameraRig->AddComponent<engine::Camera>();
        weaponRoot = &engine::GameObject::Create("WeaponRoot");
        weaponRoot->transform().setParent(&cameraRig->transform(), false);
        engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    }

    // Static because the constructor calls it before any member exists. Tests also use it to open
    // a second world with the same assets and another seed.
    static engine::WorldOptions options(std::uint64_t seed,
                                        std::filesystem::path assets = repoAssets()) {
        engine::WorldOptions o = engine::WorldOptions::ForTest("weapons", seed);
        o.assetsDir = std::move(assets);
        return o;
    }

    engine::World& world() { return *world_; }
    engine::ScriptedInput& input() { return engine::Input::of(*world_).scripted(); }
    void step(int frames = 1) { world_->stepFrames(frames); }
    void stepFor(float seconds) { world_->stepFor(seconds); }
    float now() const { return static_cast<float>(world_->time().time); }
    bool logged(std::string_view text) const { return world_->log().contains(text); }

    // A weapon of the authored table, ready in the hand (drawn and allowed to fire).
    kx_Gun& equip(std::string_view name) {
        // The name must be one of the authored templates, as the result is dereferenced without a
        // check.
        const kx_WeaponTemplate* t = kx_WeaponTemplates::Instance().Find(name);
        kx_Gun& gun = kx_WeaponPrefabs::BuildWeapon(*weaponRoot, *t);
        gun.Initialized();
        gun.Setup(true);
        // Switching the object off and on again runs its enabling step after Setup, so the weapon
        // is drawn in its configured state. Each call builds a new gun and leaves earlier ones
        // active; a test that equips twice should deactivate the first itself.
        gun.gameObject().SetActive(false);
        gun.gameObject().SetActive(true);
        stepFor(1.0f);  // the draw
        return gun;
    }
    // Holds or taps the fire button.
    void holdFire() { input().mouseButtonDown(0); }
    // Needed after holdFire(), since the button otherwise stays down through all later frames.
    void releaseFire() { input().mouseButtonUp(0); }
    void tapFire() { input().click(0); }

    int activeBullets() const {
        int n = 0;
        for (kx_Bullet* b : world_->findObjectsOfType<kx_Bullet>()) n += b ? 1 : 0;
        return n;
    }

    // Plain pointers to objects that live in world_; they are not owned here and must not be used
    // after the scene is gone.
    kx_ObjectPooling* pool = nullptr;
    kx_WeaponHUD* hud = nullptr;
    kx_Crosshair* crosshair = nullptr;
    FakeOwner* owner = nullptr;
    engine::GameObject* cameraRig = nullptr;
    engine::GameObject* weaponRoot = nullptr;

  private:
    // Declared before scope_ on purpose: members are built in this order and destroyed in reverse,
    // so the world exists before its scope is entered and outlives it at the end.
    std::unique_ptr<engine::World> world_;
    engine::World::Scope scope_;
};

}  // namespace weapons_test
