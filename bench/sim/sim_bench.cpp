// One match of korvo-sim balance's shape, timed whole: one client on an autopilot and 15 bots
// (TDM, a room of 16, 1/30 s frames, the in-process service, a goal out of reach so the
// clock ends it). Reports how many times faster than real time the match runs, the
// allocations per simulated frame over the whole match (its start included) and the
// process's peak memory. The same with the Outpost and with the Yard.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "apps/sim/balance_lab.h"
#include "bench/alloc_counter.h"

namespace {

void BM_BalanceShapeMatch(benchmark::State& state, const char* map) {
    sim::balance::MatchPlan plan;
    plan.seed = 11;
    plan.mode = GameMode::TDM;
    plan.map = map;
    plan.size = 16;
    plan.time = static_cast<int>(state.range(0));
    plan.goal = 100000;
    double simulated = 0, wall = 0;
    long allocs = 0;
    for (auto _ : state) {
        std::string error;
        const long before = bench::allocations.load();
        const auto start = std::chrono::steady_clock::now();
        const auto figures = sim::balance::PlayMatch(plan, error);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocs += bench::allocations.load() - before;
        if (!figures) {
            state.SkipWithError(error.c_str());
            return;
        }
        simulated += figures->lengthMs / 1000.0;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["x_real_time"] = wall > 0 ? simulated / wall : 0;
    state.counters["allocs_per_frame"] = simulated > 0 ? allocs / (simulated * 30.0) : 0;
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK_CAPTURE(BM_BalanceShapeMatch, Outpost, "Outpost")
    ->Arg(120)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BalanceShapeMatch, Yard, "Yard")
    ->Arg(120)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
