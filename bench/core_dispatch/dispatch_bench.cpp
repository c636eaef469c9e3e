// Cost of the scene dispatcher's OnUpdate pass over 10,000 behaviours against a plain loop
// of virtual calls over the same objects, with the allocations each pass makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/alloc_counter.h"
#include "core/kx_behaviour.h"
#include "core/kx_update_manager.h"
#include "platform/engine/world.h"

namespace {

using Korvo::Internal::kx_UpdateManager;

struct Ticker : kx_Behaviour {
    int ticks = 0;
    void OnUpdate() override { ++ticks; }
};

struct Fixture {
    engine::World world{engine::WorldOptions::ForTest("bench")};
    engine::World::Scope scope{world};
    kx_UpdateManager* manager;
    std::vector<kx_Behaviour*> plain;
    explicit Fixture(int n) {
        manager = &engine::GameObject::Create("UpdateManager").AddComponent<kx_UpdateManager>();
        for (int i = 0; i < n; ++i)
            plain.push_back(&engine::GameObject::Create("t").AddComponent<Ticker>());
        world.step();  // Start: the dispatcher begins dispatching
    }
};

// The engine hook the world calls each frame, reached through the virtual base.
void callDispatcherUpdate(engine::Behaviour& b) { b.Update(); }

void BM_DispatcherOnUpdate(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    long before = bench::allocations.load();
    for (auto _ : state) callDispatcherUpdate(*f.manager);
    state.counters["allocs_per_pass"] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainVirtualLoop(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    long before = bench::allocations.load();
    for (auto _ : state)
        for (kx_Behaviour* b : f.plain) b->OnUpdate();
    state.counters["allocs_per_pass"] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DispatcherOnUpdate)->Arg(10000);
BENCHMARK(BM_PlainVirtualLoop)->Arg(10000);
BENCHMARK_MAIN();
