// The simulation's bookkeeping on machines whose outcome is known exactly.
#include "slots/simulation.h"

#include <gtest/gtest.h>

#include "tests/slots/machine_fixture.h"

using namespace Korvo::Slots;
using namespace slots_test;

namespace {

// Only A on every reel: every spin pays 100 on each of the three lines.
SlotMachineDef onlyA() {
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[A].frequency.fill(1);
    return m;
}

TEST(Simulation, CountsEverySpinOfAKnownMachine) {
    SlotEvaluator e(onlyA());
    SlotRandom random(RNGType::MersenneTwister);
    auto r = Simulation(e, 1000, random);
    EXPECT_EQ(r.spins, 1000);
    EXPECT_EQ(r.paidSpins, 1000);
    EXPECT_EQ(r.hits, 1000);
    EXPECT_DOUBLE_EQ(r.totalBet, 3000.0);  // all lines at the first bet
    EXPECT_DOUBLE_EQ(r.totalWin, 300000.0);
    EXPECT_DOUBLE_EQ(r.returnToPlayer(), 100.0);
    EXPECT_EQ(r.symbols[A].Hit, 3000);
    EXPECT_DOUBLE_EQ(r.symbols[A].WinGold, 300000.0);
    EXPECT_EQ(r.lines[2].Hit, 1000);
    EXPECT_DOUBLE_EQ(r.lines[2].WinGold / r.lines[2].Bet, 100.0);
}

TEST(Simulation, FreeSpinsAreNotChargedAndRunTheirSeries) {
    // Scatters fill the first reel, C the others: every spin shows three scatters and
    // awards 8 free spins, so the first paid spin opens a series that never ends.
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[S].frequency[0] = 1;
    for (int r = 1; r < 5; ++r) m.Symbols[C].frequency[r] = 1;
    SlotEvaluator e(m);
    SlotRandom random(RNGType::MersenneTwister);
    auto r = Simulation(e, 50, random);
    EXPECT_EQ(r.paidSpins, 1);
    EXPECT_EQ(r.freeSpins, 49);
    EXPECT_DOUBLE_EQ(r.totalBet, 3.0);
    EXPECT_EQ(r.seriesStarted, 1);
    EXPECT_EQ(r.freeSpinTriggers, 50);
    EXPECT_EQ(r.freeSpinsAwarded, 400);
    EXPECT_EQ(r.hits, 0);
}

TEST(Simulation, ReportsProgressAndStopsWhenAsked) {
    SlotEvaluator e(fixtureMachine());
    SlotRandom random(RNGType::ZeltRandom, 3);
    int64_t last = 0;
    auto r = Simulation(e, 1 << 20, random, [&](int64_t done, int64_t) {
        last = done;
        return done < (1 << 19);
    });
    EXPECT_EQ(r.spins, 1 << 19);
    EXPECT_EQ(last, 1 << 19);
}

}  // namespace
