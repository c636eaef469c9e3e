// The bots' costs with the allocations counted by the global allocator's replacement, in a
// room of 16 bots on the larger map (Outpost) on the in-process room service: the master's
// frame of every bot behaviour (brain, network sync, animation, navigation agent, the
// crouch flush), one slow pass of all 16 brains, a client that does not own them taking in
// and smoothing their 16 streams (from the stream handler on), and writing and reading both
// tables for 16 bots.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/alloc_counter.h"
#include "bots/bot_probe.h"
#include "bots/bot_tables.h"
#include "bots/kx_ai_animation.h"
#include "bots/kx_ai_hit_box.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter_agent.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_network.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "core/kx_game_data.h"
#include "core/kx_update_manager.h"
#include "core/properties_keys.h"
#include "game/sim_room.h"
#include "platform/connections/local_services.h"
#include "platform/engine/game_object.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/net/views/network_view.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ann (the master) and Ben in a TDM room of 16 whose players take no team: 16 bots. Their
// weapons deal nothing, so the same 16 fight on (no deaths, no respawns) while measured.
struct BotRoom {
    connections::LocalServices services;
    std::unique_ptr<game::SimRoom> room;

    BotRoom() {
        game::SimRoom::Options o;
        o.map = "Outpost";
        o.roomName = "bench";
        o.frameSeconds = 1.0f / 60.0f;
        o.maxPlayers = 16;
        o.pauseWhileLoading = true;
        o.probeHealth = false;
        o.roomProperties = {{std::string(PropertiesKeys::WithBotsKey), true},
                            {std::string(PropertiesKeys::TimeRoomKey), 100000},
                            {std::string(PropertiesKeys::RoomGoal), 100000},
                            {std::string(PropertiesKeys::MaxPing), 0},
                            {std::string(PropertiesKeys::TeamSelectionKey), false},
                            {std::string(PropertiesKeys::RoomRoundKey), 1}};
        room = std::make_unique<game::SimRoom>(o, game::LocalConnection(services));
        for (const char* nick : {"Ann", "Ben"}) {
            game::SimClient& c = room->AddClient(nick);
            {
                engine::World::Scope scope(c.world);
                kx_GameData* data = kx_GameData::Instance();
                for (kx_GunInfo& g : data->AllWeapons) g.Damage = 0;
                data->DetectAFK = false;  // the players stand still throughout
            }
            room->Join(c);
        }
        // Past the start countdown, the bots spread over the map and in their fights.
        for (int i = 0; i < 60 * 12; ++i) {
            disarm();
            room->Step();
        }
        // From here the master's bots run on the benchmark's calls, not the world's, so each
        // part runs once a frame and is timed alone.
        engine::World::Scope scope(client("Ann").world);
        brains = all<kx_AIShooterAgent>("Ann");
        networks = all<kx_AIShooterNetwork>("Ann");
        animations = all<kx_AIAnimation>("Ann");
        agents = all<nav::NavMeshAgent>("Ann");
        for (auto* b : brains) Korvo::Internal::kx_UpdateManager::RemoveSpecificItem(b);
        for (auto* n : networks) Korvo::Internal::kx_UpdateManager::RemoveSpecificItem(n);
        for (auto* a : animations) Korvo::Internal::kx_UpdateManager::RemoveSpecificItem(a);
        for (auto* a : agents) a->setEnabled(false);
    }
    std::vector<kx_AIShooterAgent*> brains;
    std::vector<kx_AIShooterNetwork*> networks;
    std::vector<kx_AIAnimation*> animations;
    std::vector<nav::NavMeshAgent*> agents;
    int frame = 0;
    // One frame of the master's bots, as the world's dispatcher runs it (the slow pass every
    // half second, unless the caller times it itself).
    void botFrame(bool slowPass = true) {
        for (auto* b : brains) b->OnUpdate();
        for (auto* n : networks) n->OnUpdate();
        for (auto* a : animations) a->OnUpdate();
        for (auto* a : agents) a->Update();
        for (auto* b : brains) b->OnLateUpdate();
        if (slowPass && ++frame % 30 == 0)
            for (auto* b : brains) b->OnSlowUpdate();
    }
    // A frame of the room with the master's bots in it.
    void step() {
        disarm();
        room->Step();
        engine::World::Scope scope(client("Ann").world);
        botFrame();
    }
    game::SimClient& client(const char* nick) { return *room->find(nick); }
    template <class T>
    std::vector<T*> all(const char* nick) {
        std::vector<T*> out;
        for (const auto& go : client(nick).world.objects())
            if (!go->isDestroying())
                if (T* t = go->GetComponent<T>()) out.push_back(t);
        return out;
    }
    // No grenades, no heads: nobody dies while measured.
    void disarm() {
        for (kx_AIShooterWeapon* w : all<kx_AIShooterWeapon>("Ann")) w->Grenades = 0;
        for (kx_AIHitBox* h : all<kx_AIHitBox>("Ann")) h->isHead = false;
    }
};

BotRoom& Room() {
    static BotRoom room;  // built once for every benchmark of this program
    return room;
}

void BM_MasterFrameOf16Bots(benchmark::State& state) {
    BotRoom& r = Room();
    game::SimClient& ann = r.client("Ann");
    long allocs = 0, quietAllocs = 0, frames = 0, quietFrames = 0, paths = 0, sent = 0;
    double planningSeconds = 0, otherSeconds = 0, brainS = 0, syncS = 0, agentS = 0;
    long planningFrames = 0;
    for (auto _ : state) {
        r.disarm();
        r.room->Step();  // everything else of the frame, not measured
        engine::World::Scope scope(ann.world);
        if (++r.frame % 30 == 0)
            for (auto* b : r.brains) b->OnSlowUpdate();  // its own benchmark times it
        int pathsBefore = 0;
        for (auto* b : r.brains) pathsBefore += b->pathRequests;
        const long sentBefore = kx_BotProbe::Sent();
        const long before = bench::allocations.load();
        const auto t0 = Clock::now();
        for (auto* b : r.brains) b->OnUpdate();
        const auto ta = Clock::now();
        for (auto* n : r.networks) n->OnUpdate();
        for (auto* a : r.animations) a->OnUpdate();
        const auto tb = Clock::now();
        for (auto* a : r.agents) a->Update();
        const auto tc = Clock::now();
        for (auto* b : r.brains) b->OnLateUpdate();
        const auto t1 = Clock::now();
        brainS += std::chrono::duration<double>(ta - t0).count();
        syncS += std::chrono::duration<double>(tb - ta).count();
        agentS += std::chrono::duration<double>(tc - tb).count();
        const long used = bench::allocations.load() - before;
        int pathsAfter = 0;
        for (auto* b : r.brains) pathsAfter += b->pathRequests;
        const long calls = kx_BotProbe::Sent() - sentBefore;
        allocs += used;
        ++frames;
        paths += pathsAfter - pathsBefore;
        sent += calls;
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        if (pathsAfter != pathsBefore) {
            planningSeconds += seconds;
            ++planningFrames;
        } else {
            otherSeconds += seconds;
        }
        // Planning a path and sending a call (its encoding) allocate; nothing else may.
        if (pathsAfter == pathsBefore && calls == 0) {
            quietAllocs += used;
            ++quietFrames;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["bots"] = static_cast<double>(r.brains.size());
    state.counters["us brains"] = 1e6 * brainS / static_cast<double>(frames);
    state.counters["us sync+anim"] = 1e6 * syncS / static_cast<double>(frames);
    state.counters["us agents"] = 1e6 * agentS / static_cast<double>(frames);
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["paths/frame"] = static_cast<double>(paths) / static_cast<double>(frames);
    state.counters["us/frame planning"] =
        planningFrames ? 1e6 * planningSeconds / static_cast<double>(planningFrames) : 0.0;
    state.counters["us/frame not planning"] =
        frames > planningFrames ? 1e6 * otherSeconds / static_cast<double>(frames - planningFrames)
                                : 0.0;
    state.counters["calls/frame"] = static_cast<double>(sent) / static_cast<double>(frames);
    state.counters["quiet frames"] = static_cast<double>(quietFrames);
    state.counters["allocs/quiet frame"] =
        quietFrames ? static_cast<double>(quietAllocs) / static_cast<double>(quietFrames) : 0.0;
}
BENCHMARK(BM_MasterFrameOf16Bots)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_SlowPassOf16Bots(benchmark::State& state) {
    BotRoom& r = Room();
    game::SimClient& ann = r.client("Ann");
    long allocs = 0, passes = 0, paths = 0;
    for (auto _ : state) {
        for (int i = 0; i < 29; ++i) {  // half a second between passes
            r.disarm();
            r.room->Step();
            engine::World::Scope scope(ann.world);
            r.botFrame(false);
        }
        r.room->Step();
        engine::World::Scope scope(ann.world);
        r.botFrame(false);
        int pathsBefore = 0;
        for (auto* b : r.brains) pathsBefore += b->pathRequests;
        const long before = bench::allocations.load();
        const auto t0 = Clock::now();
        for (auto* b : r.brains) b->OnSlowUpdate();
        const auto t1 = Clock::now();
        allocs += bench::allocations.load() - before;
        ++passes;
        for (auto* b : r.brains) paths += b->pathRequests;
        paths -= pathsBefore;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["allocs/pass"] = static_cast<double>(allocs) / static_cast<double>(passes);
    state.counters["paths/pass"] = static_cast<double>(paths) / static_cast<double>(passes);
}
BENCHMARK(BM_SlowPassOf16Bots)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);

void BM_RemoteCopiesTakeIn16Streams(benchmark::State& state) {
    BotRoom& r = Room();
    game::SimClient& ann = r.client("Ann");
    game::SimClient& ben = r.client("Ben");
    net::MessageInfo info;
    info.sender = 1;
    long allocs = 0, frames = 0;
    std::size_t streams = 0;
    for (auto _ : state) {
        r.step();
        // What the master writes for each bot this frame, as Ben's copy receives it.
        std::vector<std::pair<engine::Handle<kx_AIShooterNetwork>, net::NetStream>> in;
        {
            engine::World::Scope scope(ann.world);
            for (kx_AIShooterNetwork* n : r.all<kx_AIShooterNetwork>("Ann")) {
                net::NetArray values;
                n->nexoView()->writeStream(values);
                engine::World::Scope inBen(ben.world);
                for (kx_AIShooterNetwork* c : r.all<kx_AIShooterNetwork>("Ben"))
                    if (c->nexoView()->viewID() == n->nexoView()->viewID())
                        in.emplace_back(c, net::NetStream(false, values));
            }
        }
        engine::World::Scope scope(ben.world);
        info.serverTime = ben.client().serverTimeMs();
        streams = in.size();
        const long before = bench::allocations.load();
        const auto t0 = Clock::now();
        for (auto& [copy, stream] : in) copy->OnSerializeNetworkView(stream, info);
        for (auto& [copy, stream] : in) copy->OnUpdate();
        const auto t1 = Clock::now();
        allocs += bench::allocations.load() - before;
        ++frames;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["streams"] = static_cast<double>(streams);
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
}
BENCHMARK(BM_RemoteCopiesTakeIn16Streams)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);

void BM_BothTablesFor16Bots(benchmark::State& state) {
    std::vector<BotsStats> stats;
    std::vector<PlayersSlots> team1(8), team2(8);
    for (int i = 0; i < 16; ++i) {
        stats.push_back({"BOT Name" + std::to_string(i), i, 16 - i, 50 * i,
                         i < 8 ? Team::Team1 : Team::Team2, 1001 + i});
        (i < 8 ? team1 : team2)[static_cast<std::size_t>(i % 8)].Bot = stats.back().Name;
    }
    std::string statsText, slotsText;
    std::vector<BotsStats> readStats;
    std::vector<PlayersSlots> read1(8), read2(8);
    long allocs = 0, rounds = 0;
    for (auto _ : state) {
        const long before = bench::allocations.load();
        bot_tables::WriteStats(stats, statsText);
        bot_tables::ReadStats(statsText, readStats);
        bot_tables::WriteSlots(team1, team2, true, slotsText);
        bot_tables::ReadSlots(slotsText, read1, read2, true);
        benchmark::DoNotOptimize(readStats.data());
        benchmark::DoNotOptimize(read2.data());
        allocs += bench::allocations.load() - before;
        ++rounds;
    }
    state.counters["allocs/round"] = static_cast<double>(allocs) / static_cast<double>(rounds);
}
BENCHMARK(BM_BothTablesFor16Bots)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
