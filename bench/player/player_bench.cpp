// The player's per-frame and per-message costs on one client: a frame with its own player
// running and 15 remote copies (controller with its physics step, health, sync with
// smoothing, body animation), with and without the room service's own work; one stream
// update written and read; one non-lethal hit applied; a mirrored 10-pellet shot from the
// pool. Allocations are counted after warm-up. Run: build-bench/bench/player/bench_player.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "core/kx_object_pooling.h"
#include "game/player_template.h"
#include "game/sim_room.h"
#include "platform/connections/local_services.h"
#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/net/views/network_service.h"
#include "player/i_first_person_gun.h"
#include "player/kx_health_probe.h"
#include "player/kx_network_gun.h"
#include "player/kx_player_health_manager.h"
#include "player/kx_player_network.h"

namespace {

// A third-person weapon's first-person twin, as the weapons provide it: sets nothing up.
struct BenchGun : engine::Behaviour, IFirstPersonGun {
    std::string bullet = "benchbullet";
    int shots = 0;
    int GunID() const override { return 3; }
    const std::string& BulletName() const override { return bullet; }
    float BulletSpeed() const override { return 300.0f; }
    engine::Vector2 SpreadMinMax() const override { return {1, 4}; }
    engine::AudioClipRef FireSound() const override { return nullptr; }
    bool HasWeaponModel() const override { return true; }
    void SetUpMirroredBullet(engine::GameObject&, const MirroredShotSettings&) override { ++shots; }
    engine::GameObject* CreateMirroredProjectile(engine::Vector3, engine::Quaternion,
                                                 engine::Vector3,
                                                 const MirroredShotSettings&) override {
        return nullptr;
    }
    void FireCustomLogic(const net::NetTable&) override {}
};

// The room's defaults, without recording every copy's health events.
game::SimRoom::Options MeasuredOptions() {
    game::SimRoom::Options o;
    o.probeHealth = false;
    return o;
}

// Ann, whose frame is measured, and Bob, whose client owns the 15 other players.
struct Room {
    connections::LocalServices services;
    game::SimRoom room{MeasuredOptions(), game::LocalConnection(services)};
    game::SimClient* ann = nullptr;
    game::SimClient* bob = nullptr;
    std::vector<engine::GameObject*> remotes;  // on Ann's world

    Room() {
        ann = &room.AddClient("Ann");
        room.Join(*ann);
        bob = &room.AddClient("Bob");
        room.Join(*bob);
        room.Spawn(*ann, Team::Team1, {0, 1.7f, -10});
        {
            engine::World::Scope scope(bob->world);
            for (int i = 0; i < 15; ++i)
                net::NetworkService::Current()->Instantiate(
                    "PlayerTeam2", {-12.0f + 1.7f * static_cast<float>(i), 1.7f, 10}, {},
                    {net::NetValue(std::int32_t(2))});
        }
        room.StepFor(6.0f);
        for (const auto& go : ann->world.objects())
            if (go->GetComponent<kx_PlayerHealthManager>() && !go->CompareTag("Player") &&
                go->transform().parent() == nullptr)
                remotes.push_back(go.get());
        engine::World::Scope scope(ann->world);
        engine::Cursor::setLockState(engine::CursorLockMode::Locked);
        engine::Input::of(ann->world).scripted().keyDown(engine::KeyCode::W);
        engine::Input::of(ann->world).scripted().keyDown(engine::KeyCode::LeftShift);
        // The remote players' shotguns, each with its first-person twin, and their pool.
        ann->world.scenes().addPrefab("BenchBullet", [](engine::GameObject&) {});
        kx_ObjectPooling* pool = kx_ObjectPooling::Instance();
        pool->pooledPrefabs.push_back({"benchbullet", "BenchBullet", 64});
        pool->RegisterPools();
        for (engine::GameObject* r : remotes) {
            auto* sync = r->GetComponent<kx_PlayerNetwork>();
            engine::GameObject& fp = engine::GameObject::Create(ann->world, "FP");
            engine::GameObject& tp = engine::GameObject::Create(ann->world, "TP");
            tp.transform().setParent(sync->netGunsRoot.get(), false);
            auto& net = tp.AddComponent<kx_NetworkGun>();
            net.LocalGun = &fp.AddComponent<BenchGun>();
            sync->NetworkGuns.emplace_back(&net);
            sync->CurrenGun = &net;
        }
    }
};

Room& room() {
    static Room r;
    return r;
}

// Ann runs forward and back in turns of five seconds, so that however many frames a
// benchmark asks for she stays on the map among the others.
void keepAnnOnTheMap(Room& r) {
    static int frames = 0;
    if (++frames % 300 != 0) return;
    auto& keys = engine::Input::of(r.ann->world).scripted();
    const bool forward = (frames / 300) % 2 == 0;
    keys.keyUp(forward ? engine::KeyCode::S : engine::KeyCode::W);
    keys.keyDown(forward ? engine::KeyCode::W : engine::KeyCode::S);
}

void BM_ClientFrameOneLocalFifteenRemote(benchmark::State& state) {
    Room& r = room();
    for (int i = 0; i < 120; ++i) r.room.Step();  // warm-up
    long allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.services.advance(16);
        keepAnnOnTheMap(r);
        r.bob->world.step();
        const long before = bench::allocations.load();
        state.ResumeTiming();
        r.ann->world.step();
        state.PauseTiming();
        allocs += bench::allocations.load() - before;
        state.ResumeTiming();
    }
    state.counters["remotes"] = static_cast<double>(r.remotes.size());
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
// A fixed number of frames: the room plays on while they run, and after a few minutes of
// play its players are no longer the ones measured here.
BENCHMARK(BM_ClientFrameOneLocalFifteenRemote)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The same frame without the room service's own work (sending, receiving, decoding): the
// remote copies get their stream updates at the stream's rate (10 a second) straight into
// their sync, so what is measured is the player's layer alone.
void BM_PlayerLayerFrame(benchmark::State& state) {
    Room& r = room();
    net::Client& client = r.ann->client();
    client.setSerializationRate(0);
    client.setMessageQueueRunning(false);
    engine::World::Scope scope(r.ann->world);
    std::vector<net::NetArray> updates;
    for (engine::GameObject* remote : r.remotes) {
        const engine::Vector3 p = remote->transform().localPosition();
        updates.push_back({net::NetValue(net::toNet(p + engine::Vector3{0.1f, 0, 0})),
                           net::NetValue(net::Quat{}), net::NetValue(net::Vec3{0, 1.7f, 0}),
                           net::NetValue(std::uint8_t(1)), net::NetValue(true),
                           net::NetValue(std::uint8_t(255)), net::NetValue(std::uint8_t(0)),
                           net::NetValue(net::Vec3{1, 0, 0})});
    }
    net::MessageInfo info;
    info.sender = r.bob->client().localActor();
    int frame = 0;
    auto frameOnce = [&] {
        if (++frame % 6 == 0) {
            info.serverTime += 100;
            for (std::size_t i = 0; i < r.remotes.size(); ++i) {
                net::NetStream in(updates[i]);
                r.remotes[i]->GetComponent<kx_PlayerNetwork>()->OnSerializeNetworkView(in, info);
            }
        }
        keepAnnOnTheMap(r);
        r.ann->world.step();
    };
    for (int i = 0; i < 120; ++i) frameOnce();  // warm-up
    const long before = bench::allocations.load();
    for (auto _ : state) frameOnce();
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations.load() - before) /
                                         static_cast<double>(state.iterations());
    client.setMessageQueueRunning(true);
    client.setSerializationRate(10);
}
BENCHMARK(BM_PlayerLayerFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_StreamWrite(benchmark::State& state) {
    Room& r = room();
    engine::World::Scope scope(r.ann->world);
    auto* own = r.ann->player()->GetComponent<kx_PlayerNetwork>();
    net::NetStream stream(true);
    net::MessageInfo info;
    stream.written().reserve(16);
    own->OnSerializeNetworkView(stream, info);  // warm-up
    const long before = bench::allocations.load();
    for (auto _ : state) {
        stream.written().clear();
        own->OnSerializeNetworkView(stream, info);
        benchmark::DoNotOptimize(stream.values().data());
    }
    state.counters["allocs_per_update"] = static_cast<double>(bench::allocations.load() - before) /
                                          static_cast<double>(state.iterations());
}
BENCHMARK(BM_StreamWrite);

void BM_StreamRead(benchmark::State& state) {
    Room& r = room();
    engine::World::Scope scope(r.ann->world);
    auto* own = r.ann->player()->GetComponent<kx_PlayerNetwork>();
    net::NetStream written(true);
    own->OnSerializeNetworkView(written, {});
    const net::NetArray values = std::move(written.written());
    auto* remote = r.remotes.front()->GetComponent<kx_PlayerNetwork>();
    net::MessageInfo info;
    info.sender = r.bob->client().localActor();
    const long before = bench::allocations.load();
    for (auto _ : state) {
        net::NetStream in(values);  // read where they are, as a view reads its stream
        info.serverTime += 100;
        remote->OnSerializeNetworkView(in, info);
    }
    state.counters["allocs_per_update"] = static_cast<double>(bench::allocations.load() - before) /
                                          static_cast<double>(state.iterations());
}
BENCHMARK(BM_StreamRead);

void BM_ApplyNonLethalSyncDamage(benchmark::State& state) {
    Room& r = room();
    engine::World::Scope scope(r.ann->world);
    auto* health = r.remotes.front()->GetComponent<kx_PlayerHealthManager>();
    net::MessageInfo info;
    info.sender = r.ann->client().localActor();
    info.serverTime = r.ann->client().serverTimeMs();
    const std::string killer = "Ann";
    for (auto _ : state) {
        health->health = 100.0f;
        health->SyncDamage(1, killer, DamageCause::Player, {0, 1, 0}, false, 0,
                           net::PlayerRef{info.sender}, info);
    }
}
BENCHMARK(BM_ApplyNonLethalSyncDamage);

void BM_MirroredTenPelletShot(benchmark::State& state) {
    Room& r = room();
    engine::World::Scope scope(r.ann->world);
    auto* sync = r.remotes.front()->GetComponent<kx_PlayerNetwork>();
    net::NetworkView* view = r.remotes.front()->GetComponent<net::NetworkView>();
    net::MessageInfo info;
    info.sender = r.bob->client().localActor();
    const net::NetArray args{net::NetValue(std::int32_t(static_cast<int>(GunType::Shotgun))),
                             net::NetValue(net::Vec3{0, 1, 0})};
    (void)sync;
    for (int i = 0; i < 10; ++i) view->dispatchRpc("FireSync", args, info);  // warm-up
    const long before = bench::allocations.load();
    for (auto _ : state)
        for (int i = 0; i < 10; ++i) view->dispatchRpc("FireSync", args, info);
    state.counters["allocs_per_shot"] = static_cast<double>(bench::allocations.load() - before) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_MirroredTenPelletShot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
