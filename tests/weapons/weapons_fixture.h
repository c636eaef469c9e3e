// Test helpers: a world with the authored game data and weapon templates, a flat floor and
// a wall, the scene's dispatcher, pool and weapon HUD, and a local player whose network
// sync and controller are a small fake that records what the weapons tell it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "core/kx_update_manager.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_weapon_hud.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_weapon_template.h"
#include "weapons/weapon_prefabs.h"

namespace weapons_test {

inline std::filesystem::path repoAssets() {
    return std::filesystem::path(std::getenv("KORVO_SOURCE_DIR")) / "assets";
}

// The player's sync and controller as far as weapons see them.
class FakeOwner : public engine::Behaviour, public IWeaponOwner {
  public:
    struct Shot {
        GunType type;
        engine::Vector3 hit;
    };
    std::vector<Shot> shots;
    int grenades = 0;
    std::vector<net::NetTable> customs;
    PlayerFPState fpState = PlayerFPState::Idle;
    std::vector<bool> blocked;
    int renderEffects = 0;
    PlayerState state = PlayerState::Idle;
    bool crouching = false;
    bool grounded = true;
    float speed = 0.0f;
    float runFov = 0.0f;
    int footsteps = 0;
    float verticalOffset = 0.0f;
    int combined = 0;
    engine::Handle<engine::Camera> camera;
    engine::Handle<engine::Transform> cameraRoot;
    std::vector<physics::Collider*> colliders;
    bool touchFire = false, touchAim = false;

    void IsFire(GunType type, engine::Vector3 hit) override { shots.push_back({type, hit}); }
    void IsFireGrenade(float, engine::Vector3, engine::Quaternion, engine::Vector3) override {
        ++grenades;
    }
    void SyncCustomProjectile(const net::NetTable& data) override { customs.push_back(data); }
    void SetFPState(PlayerFPState s) override { fpState = s; }
    void SetWeaponBlocked(bool b) override { blocked.push_back(b); }
    void DoSpawnWeaponRenderEffect(const std::vector<engine::Renderer*>&) override {
        ++renderEffects;
    }
    PlayerState ControllerState() const override { return state; }
    bool IsCrouching() const override { return crouching; }
    bool IsGrounded() const override { return grounded; }
    float VelocityMagnitude() const override { return speed; }
    float RunFov() const override { return runFov; }
    float HeadBobMagnitude() const override { return 0.9f; }
    engine::Transform* CameraRoot() const override { return cameraRoot.get(); }
    void PlayFootStepAudio(bool) override { ++footsteps; }
    void SetVerticalOffset(float d) override { verticalOffset = d; }
    void CombineVerticalOffset() override { ++combined; }
    engine::Camera* PlayerCamera() const override { return camera.get(); }
    engine::Camera* WeaponCamera() const override { return nullptr; }
    float DefaultCameraFOV() const override { return 60.0f; }
    float CameraRayExtraDistance() const override { return 0.0f; }
    const std::vector<physics::Collider*>& OwnColliders() const override { return colliders; }
    bool TouchFireHeld() const override { return touchFire; }
    bool TouchAiming() const override { return touchAim; }
};

// A world with a floor, a wall 30 m ahead, the HUD and a player at the origin.
class WeaponWorld : public ::testing::Test {
  protected:
    explicit WeaponWorld(std::uint64_t seed = 7)
        : world_(std::make_unique<engine::World>(options(seed))), scope_(*world_) {
        engine::GameObject::Create("Dispatcher").AddComponent<Korvo::Internal::kx_UpdateManager>();
        kx_GameData::Instance();
        engine::GameObject& floor = engine::GameObject::Create("Floor");
        floor.setTag("Concrete");
        floor.transform().setPosition({0, -0.5f, 0});
        floor.AddComponent<physics::BoxCollider>().setSize({400, 1, 400});
        engine::GameObject& wall = engine::GameObject::Create("Wall");
        wall.setTag("Wood");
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
        body.setCenter({0, 1, 0});
        owner->colliders.push_back(&body);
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

    static engine::WorldOptions options(std::uint64_t seed) {
        engine::WorldOptions o = engine::WorldOptions::ForTest("weapons", seed);
        o.assetsDir = repoAssets();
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
        const kx_WeaponTemplate* t = kx_WeaponTemplates::Instance().Find(name);
        EXPECT_NE(t, nullptr) << name;
        kx_Gun& gun = kx_WeaponPrefabs::BuildWeapon(*weaponRoot, *t);
        gun.Initialized();
        gun.Setup(true);
        gun.gameObject().SetActive(false);
        gun.gameObject().SetActive(true);
        stepFor(1.0f);  // the draw
        return gun;
    }
    // Holds or taps the fire button.
    void holdFire() { input().mouseButtonDown(0); }
    void releaseFire() { input().mouseButtonUp(0); }
    void tapFire() { input().click(0); }

    int activeBullets() const {
        int n = 0;
        for (kx_Bullet* b : world_->findObjectsOfType<kx_Bullet>()) n += b ? 1 : 0;
        return n;
    }

    kx_ObjectPooling* pool = nullptr;
    kx_WeaponHUD* hud = nullptr;
    kx_Crosshair* crosshair = nullptr;
    FakeOwner* owner = nullptr;
    engine::GameObject* cameraRig = nullptr;
    engine::GameObject* weaponRoot = nullptr;

  private:
    std::unique_ptr<engine::World> world_;
    engine::World::Scope scope_;
};

}  // namespace weapons_test
