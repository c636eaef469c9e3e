// The tuning aid: plays a machine many times without charging or paying and gathers
// its return to player, hit frequency, free-spin frequency and per-symbol and per-line
// statistics.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "slots/slot_evaluator.h"

namespace Korvo::Slots {

struct SimulationRow {
    int ID = 0;
    int64_t Hit = 0;
    double Bet = 0;
    double WinGold = 0;
};

struct SimulationReport {
    int64_t spins = 0;
    int64_t paidSpins = 0;
    int64_t freeSpins = 0;
    int64_t hits = 0;              // spins with any line win
    int64_t freeSpinTriggers = 0;  // spins that awarded free spins (first award or more)
    int64_t seriesStarted = 0;     // paid spins that opened a free-spin series
    int64_t freeSpinsAwarded = 0;
    double totalBet = 0;
    double totalWin = 0;
    double freeSpinWin = 0;  // part of totalWin won in free spins
    std::vector<SimulationRow> symbols;
    std::vector<SimulationRow> lines;

    double returnToPlayer() const { return totalBet > 0 ? totalWin / totalBet : 0; }
    double hitFrequency() const { return spins > 0 ? double(hits) / double(spins) : 0; }
    // Share of paid spins that open a free-spin series.
    double freeSpinFrequency() const {
        return paidSpins > 0 ? double(seriesStarted) / double(paidSpins) : 0;
    }
};

// Called now and then with the spins done so far; returning false stops early.
using SimulationProgress = std::function<bool(int64_t done, int64_t total)>;

// All lines, the first bet; free-spin series run as in play. `count` counts every spin,
// free ones included.
SimulationReport Simulation(const SlotEvaluator& evaluator, int64_t count, SlotRandom& random,
                            const SimulationProgress& progress = {});

}  // namespace Korvo::Slots
