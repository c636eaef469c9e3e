// The progression's per-frame and look-up costs, with the allocations counted by the global
// allocator's replacement: the idle frame of the streak handler, notifier, level checker and
// weapon strip with 16 actors known; the same under a friendly spy plane (markers kept for
// new lives); the helicopter's owner-side frame with 16 actors, and its frame that fires;
// and the level look-up on a table of 100 levels.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "bench/alloc_counter.h"
#include "core/korvo_player.h"
#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "core/properties_keys.h"
#include "game/progression_parts.h"
#include "match/kx_game_manager.h"
#include "match/match_scene.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"
#include "progression/kx_helicopter_support_ai.h"
#include "progression/kx_kill_notifier.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/kx_level_checker.h"
#include "progression/kx_level_manager.h"
#include "progression/kx_weapon_loadout_ui.h"
#include "progression/progression_scene.h"
#include "weapons/weapon_prefabs.h"

namespace {

void report(benchmark::State& state, long before, const char* name) {
    state.counters[name] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}

// One client alone in an offline TDM room with the match's and the progression's objects,
// its player spawned and fifteen other actors known, as their network sync announces them.
struct OfflineProgression {
    engine::World world{engine::WorldOptions::ForTest("bench-progression")};
    engine::World::Scope scope{world};
    std::vector<engine::GameObject*> actors;

    OfflineProgression() {
        kx_GameData& d = *kx_GameData::Instance();
        d.useCountDownOnStart = false;
        d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
        d.DetectAFK = false;
        net::ClientSettings s;
        s.nickname = s.userId = "Ann";
        net::Client& c = world.service<net::NetworkService>().start(s, [] { return nullptr; });
        c.setOfflineMode(true);
        net::RoomOptions o;
        o.maxPlayers = 16;
        o.customRoomProperties = {{std::string(PropertiesKeys::GameModeKey), "TDM"},
                                  {std::string(PropertiesKeys::RoomGoal), 1000},
                                  {std::string(PropertiesKeys::TimeRoomKey), 100000}};
        c.createRoom("bench", o);
        world.stepFrames(2);
        for (const char* t : {"PlayerTeam1", "PlayerTeam2"})
            world.scenes().addPrefab(
                t, [](engine::GameObject& root) { root.AddComponent<net::NetworkView>(); });
        kx_WeaponPrefabs::Register(world);
        game::RegisterProgressionTemplates(world);
        engine::GameObject& root = engine::GameObject::Create(world, "Map");
        for (Team t : {Team::Team1, Team::Team2})
            match::PlaceSpawnPoint(engine::GameObject::Create(world, "Spawn"), t, 1.0f);
        match::PlaceMatchObjects(root);
        progression::PlaceProgressionObjects(root);
        kx_ObjectPooling& pool = root.AddComponent<kx_ObjectPooling>();
        kx_WeaponPrefabs::AddPools(pool);
        world.stepFrames(2);
        kx_GameManager::Instance()->SpawnPlayer(Team::Team1);
        for (int i = 0; i < 15; ++i) {
            engine::GameObject& go = engine::GameObject::Create(world, "Actor" + std::to_string(i));
            go.transform().setPosition({static_cast<float>(i) * 2.0f, 1, 10});
            go.AddComponent<net::NetworkView>().SetSceneViewID(100 + i);
            KorvoPlayer record;
            record.Name = go.name();
            record.Team = i % 2 ? Team::Team1 : Team::Team2;
            record.Actor = &go.transform();
            record.AimPosition = &go.transform();
            kx_EventHandler::OnRemoteActorChange(record.Name, &record, true);
            actors.push_back(&go);
        }
        world.stepFrames(10);
    }
};

// The frame work of the four HUD pieces, called as the dispatcher calls them.
void progressionFrame(kx_KillStreakHandler& handler, kx_WeaponLoadoutUI& strip) {
    handler.OnUpdate();
    handler.OnSlowUpdate();
    strip.OnUpdate();
}

void BM_ProgressionIdleFrame16Actors(benchmark::State& state) {
    OfflineProgression f;
    kx_KillStreakHandler& handler = *kx_KillStreakHandler::Instance();
    kx_WeaponLoadoutUI& strip = *f.world.findObjectOfType<kx_WeaponLoadoutUI>(true);
    for (int i = 0; i < 10; ++i) progressionFrame(handler, strip);
    const long before = bench::allocations.load();
    for (auto _ : state) progressionFrame(handler, strip);
    report(state, before, "allocs_per_frame");
    state.counters["actors"] = static_cast<double>(f.actors.size() + 1);
}

void BM_ProgressionFrameUnderASpyPlane16Actors(benchmark::State& state) {
    OfflineProgression f;
    kx_KillStreakHandler& handler = *kx_KillStreakHandler::Instance();
    kx_WeaponLoadoutUI& strip = *f.world.findObjectOfType<kx_WeaponLoadoutUI>(true);
    handler.RaiseAUV();
    for (int i = 0; i < 10; ++i) progressionFrame(handler, strip);
    const long before = bench::allocations.load();
    for (auto _ : state) progressionFrame(handler, strip);
    report(state, before, "allocs_per_frame");
    state.counters["markers"] = static_cast<double>(handler.enemysMiniMapItems.size());
}

void BM_HelicopterOwnerFrame16Actors(benchmark::State& state) {
    OfflineProgression f;
    auto* service = net::NetworkService::Current();
    engine::GameObject* heli = service->Instantiate(game::kHelicopter, {0, 40, 0}, {});
    if (!heli) {
        state.SkipWithError("no helicopter");
        return;
    }
    kx_HelicopterSupportAI& ai = *heli->GetComponent<kx_HelicopterSupportAI>();
    ai.SetUp();
    ai.enemyTarget = &f.actors[0]->transform();  // an enemy in sight: the fire path runs
    for (int i = 0; i < 10; ++i) ai.OnUpdate();
    const long before = bench::allocations.load();
    for (auto _ : state) ai.OnUpdate();
    report(state, before, "allocs_per_frame");
    state.counters["shots"] = static_cast<double>(ai.shotsFired);
}

// The owner's frame that fires: a pooled bullet at the target and "RPCHeliFire" to the
// room, every frame (at 60 frames a second it fires one frame in six).
void BM_HelicopterOwnerFiringFrame16Actors(benchmark::State& state) {
    OfflineProgression f;
    auto* service = net::NetworkService::Current();
    engine::GameObject* heli = service->Instantiate(game::kHelicopter, {0, 40, 0}, {});
    if (!heli) {
        state.SkipWithError("no helicopter");
        return;
    }
    kx_HelicopterSupportAI& ai = *heli->GetComponent<kx_HelicopterSupportAI>();
    ai.SetUp();
    ai.enemyTarget = &f.actors[0]->transform();
    for (int i = 0; i < 10; ++i) {
        ai.lastFire = -1000.0f;
        ai.OnUpdate();
    }
    const int before = ai.shotsFired;
    long inFrame = 0;  // allocations of the helicopter's frame only, not of the world's step
    for (auto _ : state) {
        ai.lastFire = -1000.0f;
        const long at = bench::allocations.load();
        ai.OnUpdate();
        inFrame += bench::allocations.load() - at;
        state.PauseTiming();
        f.world.step();  // the bullets fly and return to their pool
        state.ResumeTiming();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(inFrame) / static_cast<double>(state.iterations());
    state.counters["shots_per_frame"] =
        static_cast<double>(ai.shotsFired - before) / static_cast<double>(state.iterations());
}

void BM_GetLevelID100Levels(benchmark::State& state) {
    engine::World world(engine::WorldOptions::ForTest("bench-levels"));
    engine::World::Scope scope(world);
    nlohmann::json levels = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) levels.push_back({{"Name", "L"}, {"ScoreNeeded", i * 137}});
    const kx_LevelManager m = kx_LevelManager::FromJson({{"Levels", levels}}, "LevelManager.json");
    int score = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.GetLevelID(score));
        score = (score + 7919) % 15000;
    }
}

}  // namespace

BENCHMARK(BM_ProgressionIdleFrame16Actors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgressionFrameUnderASpyPlane16Actors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HelicopterOwnerFrame16Actors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HelicopterOwnerFiringFrame16Actors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetLevelID100Levels)->Unit(benchmark::kNanosecond);
BENCHMARK_MAIN();
