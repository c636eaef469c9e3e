// The match layer's per-frame and per-message costs, with the allocations counted by the
// global allocator's replacement: a client frame of the match (manager, clock text, mode,
// menu, idle kick, vote) with 16 actors, the scoreboard's refresh and sort of 16 rows while
// shown, and receiving and showing one kill feed message from the facade's callback on.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/alloc_counter.h"
#include "core/korvo_player.h"
#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_player_scoreboard.h"
#include "match/match_scene.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

namespace {

net::NetTable roomProps() {
    return {{std::string(PropertiesKeys::GameModeKey), "TDM"},
            {std::string(PropertiesKeys::RoomGoal), 1000},
            {std::string(PropertiesKeys::TimeRoomKey), 100000},
            {std::string(PropertiesKeys::RoomRoundKey), 1},
            {std::string(PropertiesKeys::TeamSelectionKey), false},
            {std::string(PropertiesKeys::MaxPing), 0},
            {std::string(PropertiesKeys::Team1Score), 0},
            {std::string(PropertiesKeys::Team2Score), 0}};
}

void configure(kx_GameData& d) {
    d.useCountDownOnStart = false;
    d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
    d.DetectAFK = true;
    d.AFKTimeLimit = 1e9f;
}

// The map scene's match objects without a map, and a player template of a bare view.
void enterMap(engine::World& world) {
    world.scenes().addPrefab(
        "PlayerTeam1", [](engine::GameObject& root) { root.AddComponent<net::NetworkView>(); });
    world.scenes().addPrefab(
        "PlayerTeam2", [](engine::GameObject& root) { root.AddComponent<net::NetworkView>(); });
    engine::GameObject& root = engine::GameObject::Create(world, "Map");
    for (Team t : {Team::Team1, Team::Team2}) {
        engine::GameObject& p = engine::GameObject::Create(world, "Spawn");
        match::PlaceSpawnPoint(p, t, 1.0f);
    }
    match::PlaceMatchObjects(root);
}

// One client alone in an offline room: no network traffic, so what a frame allocates is
// the match's own.
struct OfflineMatch {
    engine::World world{engine::WorldOptions::ForTest("bench-match")};
    engine::World::Scope scope{world};
    std::vector<engine::GameObject*> actors;

    OfflineMatch() {
        configure(*kx_GameData::Instance());
        net::ClientSettings s;
        s.nickname = s.userId = "Ann";
        net::Client& c = world.service<net::NetworkService>().start(s, [] { return nullptr; });
        c.setOfflineMode(true);
        net::RoomOptions o;
        o.maxPlayers = 16;
        o.customRoomProperties = roomProps();
        c.createRoom("bench", o);
        world.stepFrames(2);
        enterMap(world);
        world.stepFrames(2);
        kx_GameManager& m = *kx_GameManager::Instance();
        m.SpawnPlayer(Team::Team1);
        // Fifteen other actors in the registry, as their network sync announces them.
        for (int i = 0; i < 15; ++i) {
            engine::GameObject& go = engine::GameObject::Create(world, "Actor" + std::to_string(i));
            go.AddComponent<net::NetworkView>().SetSceneViewID(100 + i);
            KorvoPlayer record;
            record.Name = go.name();
            record.Team = i % 2 ? Team::Team1 : Team::Team2;
            record.Actor = &go.transform();
            kx_EventHandler::OnRemoteActorChange(record.Name, &record, true);
            actors.push_back(&go);
        }
        // The clock runs and its text changes; the join notice has faded (hiding a widget
        // allocates in the engine, once).
        world.stepFrames(900);
    }
};

void report(benchmark::State& state, long before, const char* name) {
    state.counters[name] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}

void BM_MatchClientFrame16Actors(benchmark::State& state) {
    OfflineMatch f;
    const float start = kx_MatchTimeManager::Instance()->CurrentTime;
    const long before = bench::allocations.load();
    for (auto _ : state) f.world.step(1.0f / 60.0f);
    report(state, before, "allocs_per_frame");
    state.counters["clock_seconds_run"] = start - kx_MatchTimeManager::Instance()->CurrentTime;
}

void BM_KillFeedReceiveAndShow(benchmark::State& state) {
    OfflineMatch f;
    kx_NexoNetwork* facade = kx_NexoNetwork::Instance();
    net::EventData e;
    e.code = PropertiesKeys::KillFeedEvent;
    e.info.sender = 1;  // Ann, the local player: a kill she tells
    e.payload = net::NetTable{{"mt", 0},    {"killer", "Ann"}, {"killed", "Actor3"},
                              {"gunid", 2}, {"team", 1},       {"headshot", true}};
    for (int i = 0; i < 12; ++i) facade->OnEventCustom(e);  // every row used once
    const long before = bench::allocations.load();
    for (auto _ : state) facade->OnEventCustom(e);
    report(state, before, "allocs_per_message");
}

// Sixteen clients in one room on the loopback service; only the first enters the map.
struct FullRoom {
    net::LoopbackService service;
    std::vector<std::unique_ptr<engine::World>> worlds;

    net::Client& client(std::size_t i) {
        return *worlds[i]->service<net::NetworkService>().client();
    }
    void step() {
        service.network().advance(16);
        for (auto& w : worlds) w->step(0.016f);
    }
    FullRoom() {
        for (int i = 0; i < 16; ++i) {
            auto& w = *worlds.emplace_back(std::make_unique<engine::World>(
                engine::WorldOptions::ForTest("bench-board-" + std::to_string(i), i + 1)));
            engine::World::Scope scope(w);
            configure(*kx_GameData::Instance());
            net::ClientSettings s;
            s.nickname = s.userId = "Player" + std::to_string(i);
            s.clock = [this] { return service.network().now(); };
            w.service<net::NetworkService>().start(
                s, [this] { return service.network().createLink(); });
            client(worlds.size() - 1).connect();
        }
        for (int f = 0; f < 50; ++f) step();
        net::RoomOptions o;
        o.maxPlayers = 16;
        o.customRoomProperties = roomProps();
        client(0).createRoom("board", o);
        for (int f = 0; f < 20; ++f) step();
        for (std::size_t i = 1; i < worlds.size(); ++i) client(i).joinRoom("board");
        for (int f = 0; f < 50; ++f) step();
        for (std::size_t i = 0; i < worlds.size(); ++i) {
            engine::World::Scope scope(*worlds[i]);
            client(i).setPlayerProperties({{"Team", i % 2 ? "Team2" : "Team1"},
                                           {"Kills", static_cast<int>(i)},
                                           {"Deaths", 3},
                                           {"Score", static_cast<int>(50 * ((i * 7) % 16))}});
        }
        for (int f = 0; f < 20; ++f) step();
        engine::World::Scope scope(*worlds[0]);
        enterMap(*worlds[0]);  // straight to the map: its own team goes back to "None"
        client(0).setPlayerProperties({{"Team", "Team1"}, {"Score", 250}});
        for (int f = 0; f < 5; ++f) step();
    }
};

void BM_ScoreboardRefreshAndSort16Rows(benchmark::State& state) {
    FullRoom room;
    engine::World::Scope scope(*room.worlds[0]);
    kx_PlayerScoreboard& board = *kx_PlayerScoreboard::Instance();
    board.SetActive(true, false);  // shown: the rows exist
    if (board.cachedUIBindings.size() != 16) state.SkipWithError("not every player has a row");
    const long before = bench::allocations.load();
    for (auto _ : state) board.UpdateTables();
    report(state, before, "allocs_per_refresh");
}

}  // namespace

BENCHMARK(BM_MatchClientFrame16Actors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KillFeedReceiveAndShow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScoreboardRefreshAndSort16Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
