// The touch HUD's work in one frame on the larger map (Outpost): five fingers down (one
// dragging the joystick, one turning the view, one holding fire, two resting), the look pad,
// the blocker, the buttons and the auto-fire assistant's ray with an enemy in the crosshair.
// The same World's frame without fingers and without the assistant is measured beside it,
// so the difference is what the touch controls cost; the assistant's ray alone is measured
// too. Allocations are counted after a warm-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/alloc_counter.h"
#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "core/kx_update_manager.h"
#include "game/map_loader.h"
#include "game/map_scene_builder.h"
#include "game/touch_driver.h"
#include "game/touch_hud.h"
#include "game/touch_layout.h"
#include "input/kx_auto_weapon_fire.h"
#include "input/kx_touch_helper.h"
#include "input/touch_links.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// Five fingers, moved in place every frame: nothing here allocates once the list has room.
class FingerDevice final : public engine::InputDevice {
  public:
    Vector2 stickCentre, fire, aim, look, rest;
    bool down = true;
    void poll(engine::InputSnapshot& s) override {
        ++frame_;
        s.fingers.clear();
        if (!down) return;
        const float a = 0.1f * static_cast<float>(frame_);
        s.fingers.push_back({0, stickCentre + Vector2{std::cos(a), std::sin(a)} * 80.0f});
        s.fingers.push_back({1, look + Vector2{static_cast<float>(frame_ % 40) * 3.0f, 0}});
        s.fingers.push_back({2, fire});
        s.fingers.push_back({3, aim});
        s.fingers.push_back({4, rest});
    }

  private:
    long frame_ = 0;
};

// The local player's camera and body as the assistant sees them.
class BenchGame final : public engine::Behaviour, public ITouchGame {
  public:
    engine::Camera* camera = nullptr;
    std::vector<physics::Collider*> own;
    engine::GameObject* enemy = nullptr;
    engine::Camera* PlayerCamera() const override { return camera; }
    std::span<physics::Collider* const> OwnColliders() const override { return own; }
    ITouchGunManager* GunManager() const override { return nullptr; }
    bool IsOneTeamMode() const override { return false; }
    Team LocalTeam() const override { return Team::Team1; }
    std::optional<Team> TeamOf(const engine::GameObject& root) const override {
        if (&root == enemy) return Team::Team2;
        return std::nullopt;
    }
};

// Asks the assistant once per frame, as the gun does.
class Asker final : public engine::Behaviour {
  public:
    kx_AutoWeaponFire* assistant = nullptr;
    bool ask = true;
    long fired = 0;
    void Update() override {
        if (ask && assistant) fired += assistant->Fire() ? 1 : 0;
    }
};

struct Fixture {
    engine::World world{options()};
    engine::World::Scope scope{world};
    game::TouchHud hud;
    std::shared_ptr<FingerDevice> fingers = std::make_shared<FingerDevice>();
    Asker* asker = nullptr;
    BenchGame* link = nullptr;

    static engine::WorldOptions options() {
        engine::WorldOptions o = engine::WorldOptions::ForTest("bench-touch");
        o.touch = true;
        return o;
    }
    Fixture() {
        engine::ui::Screen::of(world) = {2400, 1080};
        kx_GameData::Instance()->AutoWeaponFire = true;
        engine::GameObject::Create("Dispatcher").AddComponent<Korvo::Internal::kx_UpdateManager>();
        const game::MapLoadResult map = game::LoadMapFile(world.assetsDir(), "Outpost");
        if (!map) throw std::runtime_error(map.error);
        game::BuildMapScene(world, *map.map, game::MapBuildHooks{});
        hud = game::BuildTouchHud(world, game::TouchLayout::Instance());

        // Carol on the map, an enemy's hit box 30 m ahead of her camera.
        engine::GameObject& player = engine::GameObject::Create("Carol");
        player.transform().setPosition({0, 20, 0});
        engine::GameObject& eye = engine::GameObject::Create("PlayerCamera");
        eye.transform().setParent(&player.transform(), false);
        eye.transform().setLocalPosition({0, 1.6f, 0});
        auto& body = player.AddComponent<physics::CapsuleCollider>();
        body.setCenter({0, 1, 0});
        engine::GameObject& enemy = engine::GameObject::Create("Dan");
        enemy.transform().setPosition({0, 20, 30});
        engine::GameObject& chest = engine::GameObject::Create("Chest");
        chest.transform().setParent(&enemy.transform(), false);
        chest.transform().setLocalPosition({0, 1.6f, 0});
        chest.setTag("BodyPart");
        chest.AddComponent<physics::BoxCollider>().setSize({0.6f, 0.6f, 0.4f});

        link = &engine::GameObject::Create("Link").AddComponent<BenchGame>();
        link->camera = &eye.AddComponent<engine::Camera>();
        link->own = {&body};
        link->enemy = &enemy;
        input::Links().game.set(link, link);
        asker = &engine::GameObject::Create("Gun").AddComponent<Asker>();
        asker->assistant = hud.autoFire;

        game::TouchDriver driver(world);
        fingers->stickCentre = *driver.CentreOf("Joystick");
        fingers->fire = *driver.CentreOf("Fire");
        fingers->aim = *driver.CentreOf("Aim");
        fingers->look = {1300, 600};
        fingers->rest = {1500, 800};
        engine::Input::of(world).setDevice(fingers);
        kx_EventHandler::DispatchPlayerLocalSpawnEvent();  // the HUD shows, the camera is taken
        kx_EventHandler::ChangeWeaponEvent(0);             // a rifle in hand
        world.stepFrames(120);  // warm-up: every finger known, the charge full
    }
};

void report(benchmark::State& state, long before) {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}

void BM_TouchFrameFiveFingersAndAutoFire(benchmark::State& state) {
    Fixture f;
    const long before = bench::allocations.load();
    for (auto _ : state) f.world.step();
    report(state, before);
    state.counters["fired_per_frame"] = benchmark::Counter(
        static_cast<double>(f.asker->fired) / static_cast<double>(state.iterations() + 120));
}
BENCHMARK(BM_TouchFrameFiveFingersAndAutoFire)->Unit(benchmark::kMicrosecond);

void BM_SameFrameWithoutFingersOrAutoFire(benchmark::State& state) {
    Fixture f;
    f.fingers->down = false;
    f.asker->ask = false;
    f.world.stepFrames(10);
    const long before = bench::allocations.load();
    for (auto _ : state) f.world.step();
    report(state, before);
}
BENCHMARK(BM_SameFrameWithoutFingersOrAutoFire)->Unit(benchmark::kMicrosecond);

void BM_AutoFireRayOnOutpost(benchmark::State& state) {
    Fixture f;
    const engine::Transform& eye = f.link->camera->transform();
    physics::RaycastHit hit;
    const long before = bench::allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(physics::Physics::RaycastIgnoring(
            eye.position(), eye.forward(), hit, 50.0f, physics::LayerMask::defaultRaycast(),
            physics::QueryTriggerInteraction::Ignore, f.link->own));
    report(state, before);
}
BENCHMARK(BM_AutoFireRayOnOutpost)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
