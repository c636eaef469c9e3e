// One spin of the authored machine (5 reels, 3 rows, 25 lines): the draw alone, and the
// draw plus scoring, for each generator, so the scoring's own cost reads as the difference.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "slots/slot_evaluator.h"
#include "slots/slot_machine_def.h"

// Every allocation of the process is counted, so the spin's "allocates nothing once warmed
// up" is measured rather than believed.
namespace {
std::atomic<long> gAllocations{0};
}
// The compiler cannot see that these deletes pair with the malloc in the new below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace Korvo::Slots;

const SlotEvaluator& evaluator() {
    static const SlotEvaluator e = [] {
        auto loaded = loadMachineFile(defaultMachinePath());
        if (!loaded.machine) {
            for (const auto& err : loaded.errors) std::fprintf(stderr, "%s\n", err.c_str());
            std::abort();
        }
        return SlotEvaluator(*loaded.machine);
    }();
    return e;
}

void BM_DrawOnly(benchmark::State& state) {
    const auto& e = evaluator();
    SlotRandom random(static_cast<RNGType>(state.range(0)), 7);
    std::vector<int> deck(e.cellCount());
    for (auto _ : state) {
        e.GetDeck(random, deck);
        benchmark::DoNotOptimize(deck.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(rngTypeName(random.type())));
}

void BM_Spin(benchmark::State& state) {
    const auto& e = evaluator();
    SlotRandom random(static_cast<RNGType>(state.range(0)), 7);
    std::vector<int> deck(e.cellCount());
    GameResult game;
    game.Line = static_cast<int>(e.machine().Lines.size());
    game.RealBet = e.machine().BetTable.front();
    game.TotalBet = game.RealBet * static_cast<float>(game.Line);
    for (int warm = 0; warm < 1000; ++warm) {  // the win list reaches its largest size
        game.Spin();
        e.GetDeck(random, deck);
        e.CheckSpinWin(deck, game);
    }
    const long before = gAllocations.load();
    for (auto _ : state) {
        game.Spin();
        e.GetDeck(random, deck);
        e.CheckSpinWin(deck, game);
        benchmark::DoNotOptimize(game.SpinWin);
    }
    state.counters["allocs/spin"] =
        benchmark::Counter(static_cast<double>(gAllocations.load() - before) /
                           static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(rngTypeName(random.type())));
}

// Scoring alone, over results drawn beforehand (copied, since scoring rewrites
// full-column wilds in place).
void BM_ScoreOnly(benchmark::State& state) {
    const auto& e = evaluator();
    SlotRandom random(RNGType::MersenneTwister, 7);
    constexpr int kDecks = 1024;
    const int cells = e.cellCount();
    std::vector<int> decks(kDecks * cells);
    for (int d = 0; d < kDecks; ++d)
        e.GetDeck(random, std::span<int>(decks).subspan(d * cells, cells));
    std::vector<int> deck(cells);
    GameResult game;
    game.Line = static_cast<int>(e.machine().Lines.size());
    game.RealBet = e.machine().BetTable.front();
    int d = 0;
    for (auto _ : state) {
        std::copy_n(decks.begin() + d * cells, cells, deck.begin());
        d = (d + 1) % kDecks;
        game.Spin();
        e.CheckSpinWin(deck, game);
        benchmark::DoNotOptimize(game.SpinWin);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ScoreOnly);
BENCHMARK(BM_DrawOnly)
    ->Arg(int(RNGType::ZeltRandom))
    ->Arg(int(RNGType::TarnRandom))
    ->Arg(int(RNGType::MersenneTwister));
BENCHMARK(BM_Spin)
    ->Arg(int(RNGType::ZeltRandom))
    ->Arg(int(RNGType::TarnRandom))
    ->Arg(int(RNGType::MersenneTwister));
BENCHMARK_MAIN();
