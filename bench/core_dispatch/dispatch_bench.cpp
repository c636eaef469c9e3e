// Cost of the scene dispatcher's OnUpdate pass over 10,000 behaviours against a plain loop
// of virtual calls over the same objects, with the allocations each pass makes.
// The counting allocator replaces the global one; GCC cannot see that new and free pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/kx_behaviour.h"
#include "core/kx_update_manager.h"
#include "platform/engine/world.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
        for (int i = 0; i < n; ++i) plain.push_back(&engine::GameObject::Create("t").AddComponent<Ticker>());
        world.step();  // Start: the dispatcher begins dispatching
    }
};

// The engine hook the world calls each frame, reached through the virtual base.
void callDispatcherUpdate(engine::Behaviour& b) { b.Update(); }

void BM_DispatcherOnUpdate(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    long before = g_allocations.load();
    for (auto _ : state) callDispatcherUpdate(*f.manager);
    state.counters["allocs_per_pass"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainVirtualLoop(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    long before = g_allocations.load();
    for (auto _ : state)
        for (kx_Behaviour* b : f.plain) b->OnUpdate();
    state.counters["allocs_per_pass"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DispatcherOnUpdate)->Arg(10000);
BENCHMARK(BM_PlainVirtualLoop)->Arg(10000);
BENCHMARK_MAIN();
