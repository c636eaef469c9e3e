// The weapons' per-frame and per-shot costs: one gun's frame step, one shot from the pool to
// the network notice, 256 bullets in flight on the larger map, a blast against 16 actors, and
// the bob, sway and recoil of one frame. Allocations are counted after a warm-up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/alloc_counter.h"
#include "game/map_loader.h"
#include "game/map_scene_builder.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "weapon_scene.h"
#include "weapons/i_bot_damageable.h"
#include "weapons/kx_explosion_damage.h"
#include "weapons/kx_recoil.h"
#include "weapons/kx_weapon_bob.h"
#include "weapons/kx_weapon_match.h"
#include "weapons/kx_weapon_sway.h"

namespace {

using engine::Quaternion;
using engine::Vector3;
using weapons_test::WeaponScene;

// Allocations per iteration, reported with each benchmark.
class AllocationMeter {
  public:
    explicit AllocationMeter(benchmark::State& state) : state_(state) {
        start_ = bench::allocations.load();
    }
    ~AllocationMeter() {
        const double per = static_cast<double>(bench::allocations.load() - start_) /
                           static_cast<double>(std::max<std::int64_t>(1, state_.iterations()));
        state_.counters["allocs/iter"] = per;
    }

  private:
    benchmark::State& state_;
    long start_;
};

// The match facts of a spawned local player (the scene's match manager answers the same).
class BenchMatch final : public IWeaponMatch {
  public:
    KorvoPlayer actor;
    BenchMatch() { actor.Name = "Ann"; }
    int LocalViewID() const override { return 1001; }
    const KorvoPlayer* LocalActor() const override { return &actor; }
    const KorvoPlayer* FindKorvoActor(int) const override { return &actor; }
    MatchState State() const override { return MatchState::Playing; }
    bool FirstSpawnDone() const override { return true; }
    bool MatchStarted() const override { return true; }
};

kx_Gun& readyRifle(WeaponScene& scene, BenchMatch& match) {
    kx_WeaponMatch::Set(&match);
    kx_Gun& gun = scene.equip("Assault Rifle");
    gun.bulletsLeft = 1 << 30;  // no reload in the middle of the run
    return gun;
}

// Puts every flying bullet back, as hits would, so the next shots take inactive copies.
void landAll(const std::vector<kx_Bullet*>& bullets) {
    for (kx_Bullet* b : bullets)
        if (b->gameObject().activeSelf()) b->Disable();
}

void BM_GunFrameStep(benchmark::State& state) {
    WeaponScene scene(1, KORVO_BENCH_ASSETS);
    BenchMatch match;
    kx_Gun& gun = readyRifle(scene, match);
    scene.input().mouseButtonDown(1);  // aiming: every part of the step runs
    scene.step(3);
    for (int i = 0; i < 1000; ++i) gun.OnUpdate();
    AllocationMeter meter(state);
    for (auto _ : state) gun.OnUpdate();
}
BENCHMARK(BM_GunFrameStep);

void BM_OneShot(benchmark::State& state) {
    WeaponScene scene(1, KORVO_BENCH_ASSETS);
    BenchMatch match;
    kx_Gun& gun = readyRifle(scene, match);
    const float rate = gun.Info().FireRate;
    const auto shoot = [&] {
        // Exactly one shot due: the clock half an interval behind.
        gun.nextFireTime = engine::Time::time() - rate * 0.5f;
        gun.LoopFire();
    };
    const int batch = static_cast<int>(scene.pool->poolSize("bullet")) / 2;
    const std::vector<kx_Bullet*> pooled = scene.world().findObjectsOfType<kx_Bullet>(true);
    // Warm-up: every pooled bullet used once, the probe's ring filled.
    for (int i = 0; i < 2048; ++i) {
        shoot();
        if (i % batch == 0) landAll(pooled);
    }
    landAll(pooled);
    AllocationMeter meter(state);
    int shots = 0;
    for (auto _ : state) {
        shoot();
        if (++shots == batch) {
            state.PauseTiming();
            landAll(pooled);
            shots = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_OneShot);

// The larger map, with bullets in flight from its spawn points in every direction.
void BM_BulletsInFlight(benchmark::State& state) {
    WeaponScene scene(1, KORVO_BENCH_ASSETS);
    game::MapBuildResult map = game::LoadMapScene(scene.world(), "Outpost", game::MapBuildHooks{});
    if (!map) {
        std::fprintf(stderr, "%s\n", map.error.c_str());
        std::abort();
    }
    const int count = static_cast<int>(state.range(0));
    engine::GameObject& poolObject = engine::GameObject::Create("BenchPool");
    auto& pool = poolObject.AddComponent<kx_ObjectPooling>();
    pool.pooledPrefabs.push_back({"flight", kx_WeaponPrefabs::kBullet, count});
    pool.RegisterPools();
    game::MapLoadResult loaded = game::LoadMapFile(KORVO_BENCH_ASSETS, "Outpost");
    const std::vector<game::MapSpawnPoint>& spawns = loaded.map->spawnPoints;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::vector<kx_Bullet*> bullets;
    const auto launch = [&](kx_Bullet* reuse) {
        // From a player's eyes at a spawn point, level and in any direction.
        const Vector3 from = spawns[rng() % spawns.size()].position + Vector3{0, 1.6f, 0};
        const Vector3 dir = Vector3{spread(rng), spread(rng) * 0.2f, spread(rng)}.normalized();
        engine::GameObject* go = pool.Instantiate("flight", from, Quaternion::LookRotation(dir));
        kx_Bullet* b = go->GetComponent<kx_Bullet>();
        BulletData data;
        data.Speed = 300.0f;
        b->SetUp(data);
        return reuse ? reuse : b;
    };
    for (int i = 0; i < count; ++i) bullets.push_back(launch(nullptr));
    scene.world().time().deltaTime = 1.0f / 60.0f;
    long relaunched = 0;
    for (auto _ : state) {
        for (kx_Bullet* b : bullets) {
            if (!b->gameObject().activeSelf()) {
                state.PauseTiming();
                launch(b);
                ++relaunched;
                state.ResumeTiming();
            }
            b->OnUpdate();
        }
    }
    state.counters["bullets"] = count;
    state.counters["relaunched/iter"] =
        static_cast<double>(relaunched) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BulletsInFlight)->Arg(256)->Unit(benchmark::kMicrosecond);

// A bot's body as far as a blast sees it.
class BenchBot : public engine::Behaviour, public IBotDamageable {
  public:
    int taken = 0;
    void DoDamage(int damage, const std::string&, Vector3, int, bool, Team) override {
        taken += damage;
    }
};

void BM_ExplosionAgainstActors(benchmark::State& state) {
    WeaponScene scene(1, KORVO_BENCH_ASSETS);
    const int actors = static_cast<int>(state.range(0));
    std::vector<BenchBot*> bots;
    for (int i = 0; i < actors; ++i) {
        engine::GameObject& bot = engine::GameObject::Create("Bot" + std::to_string(i));
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(actors);
        bot.transform().setPosition({std::cos(angle) * 6.0f, 0.0f, 40.0f + std::sin(angle) * 6.0f});
        engine::GameObject& box = engine::GameObject::Create("HitBox");
        box.transform().setParent(&bot.transform(), false);
        box.transform().setLocalPosition({0, 1, 0});
        box.setTag("AI");
        box.AddComponent<physics::CapsuleCollider>();
        bots.push_back(&box.AddComponent<BenchBot>());
    }
    engine::GameObject& blastObject = engine::GameObject::Create("Blast");
    blastObject.transform().setPosition({0, 0.5f, 40});
    auto& blast = blastObject.AddComponent<kx_ExplosionDamage>();
    blast.explosionDamage = 120.0f;
    blast.explosionRadius = 12.0f;
    scene.step(1);
    blast.ApplyDamage();
    AllocationMeter meter(state);
    for (auto _ : state) blast.ApplyDamage();
    int hit = 0;
    for (BenchBot* b : bots) hit += b->taken > 0 ? 1 : 0;
    state.counters["actors hit"] = hit;
}
BENCHMARK(BM_ExplosionAgainstActors)->Arg(16);

void BM_BobSwayRecoil(benchmark::State& state) {
    WeaponScene scene(1, KORVO_BENCH_ASSETS);
    auto& recoil = scene.cameraRig->AddComponent<kx_Recoil>();
    kx_GunManager& manager = kx_WeaponPrefabs::BuildWeaponRig(*scene.weaponRoot);
    scene.owner->state = PlayerState::Walking;
    scene.owner->speed = 4.5f;
    scene.input().setAxis("Mouse X", 3.0f);
    scene.stepFor(1.0f);
    kx_WeaponBob& bob = *manager.GetComponent<kx_WeaponBob>();
    kx_WeaponSway& sway = *manager.GetComponentInChildren<kx_WeaponSway>();
    for (int i = 0; i < 1000; ++i) {
        bob.OnUpdate();
        bob.OnFixedUpdate();
        sway.OnUpdate();
        recoil.OnUpdate();
    }
    AllocationMeter meter(state);
    for (auto _ : state) {
        bob.OnUpdate();
        bob.OnFixedUpdate();
        sway.OnUpdate();
        recoil.OnUpdate();
    }
}
BENCHMARK(BM_BobSwayRecoil);

}  // namespace

BENCHMARK_MAIN();
