// Cost of raising an event of the hub with 10 listeners, and the allocations a raise makes
// (counted by replacing the global allocator): a raise must allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/alloc_counter.h"
#include "core/kx_event_handler.h"
#include "platform/engine/world.h"

namespace {

// Each handler changes a counter, so a call has a visible effect. The benchmarks raise a head
// shot, which adds 2 to `kills` per call.
struct Listener {
    long kills = 0;
    long fired = 0;
    void OnKill(const KillInfo& k) { kills += k.byHeadShot ? 2 : 1; }
    void OnFire(int gun) { fired += gun; }
};

struct Fixture {
    engine::World world{engine::WorldOptions::ForTest("bench")};
    // Makes `world` the current one before the constructor body subscribes the listeners, so it
    // has to be declared after the world and before that code runs.
    engine::World::Scope scope{world};
    // The hub is given the address of each element, so the vector gets its full size here and must
    // not grow afterwards.
    std::vector<Listener> listeners = std::vector<Listener>(10);
    Fixture() {
        for (Listener& l : listeners) {
            kx_EventHandler::onLocalKill +=
                kx_EventHandler::LocalKillEvent::Bind<&Listener::OnKill>(&l);
            kx_EventHandler::onLocalPlayerFire +=
                kx_EventHandler::IntEvent::Bind<&Listener::OnFire>(&l);
        }
    }
};

// Call it after the timing loop, when the iteration count is final. `before` must be read after
// all setup, or setup allocations would be spread over the raises.
void report(benchmark::State& state, long before) {
    state.counters["allocs_per_raise"] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}

void BM_RaiseLocalKill10Listeners(benchmark::State& state) {
    Fixture f;
    const KillInfo kill{"Ana", "Bob", "Assault Rifle", true};
    kx_EventHandler::DispatchLocalKillEvent(kill);  // first use makes the world's list
    const long before = bench::allocations.load();
    for (auto _ : state) kx_EventHandler::DispatchLocalKillEvent(kill);
    report(state, before);
    benchmark::DoNotOptimize(f.listeners[0].kills);
}

void BM_RaiseLocalPlayerFire10Listeners(benchmark::State& state) {
    Fixture f;
    // This raise is made outside the count for the same reason as in the kill benchmark: first-use
    // allocations would otherwise show up in the figure.
    kx_EventHandler::DispatchLocalPlayerFire(1);
    const long before = bench::allocations.load();
    for (auto _ : state) kx_EventHandler::DispatchLocalPlayerFire(3);
    report(state, before);
    benchmark::DoNotOptimize(f.listeners[0].fired);
}

// The same ten calls made directly, for comparison.
void BM_DirectCalls10Listeners(benchmark::State& state) {
    // The fixture still subscribes the listeners, but the loop calls them without going through
    // the hub, so no warm-up raise is needed.
    Fixture f;
    const KillInfo kill{"Ana", "Bob", "Assault Rifle", true};
    const long before = bench::allocations.load();
    for (auto _ : state)
        for (Listener& l : f.listeners) {
            l.OnKill(kill);
            // Forces the counter to be written to memory after each call; otherwise the compiler
            // could merge the additions and leave little to measure.
            benchmark::ClobberMemory();
        }
    report(state, before);
}

}  // namespace

BENCHMARK(BM_RaiseLocalKill10Listeners);
BENCHMARK(BM_RaiseLocalPlayerFire10Listeners);
BENCHMARK(BM_DirectCalls10Listeners);
BENCHMARK_MAIN();
