// The simulation loop. The statistics rows of GameResult hold floats; they are moved
// into double totals every few thousand spins so long runs keep their precision.
#include "slots/simulation.h"

namespace Korvo::Slots {

namespace {
constexpr int64_t kFlushEvery = 4096;
constexpr int64_t kProgressEvery = 1 << 18;

// Moves each row's counts into the running totals and zeroes the row, so no win is counted twice.
// `into` needs at least as many rows as `from`.
void flush(std::vector<TestItem>& from, std::vector<SimulationRow>& into) {
    for (size_t i = 0; i < from.size(); ++i) {
        into[i].Hit += from[i].Hit;
        into[i].WinGold += from[i].WinGold;
        from[i].Hit = 0;
        from[i].WinGold = 0;
    }
}
}  // namespace

SimulationReport Simulation(const SlotEvaluator& evaluator, int64_t count, SlotRandom& random,
                            const SimulationProgress& progress) {
    const SlotMachineDef& machine = evaluator.machine();
    SimulationReport report;
    GameResult game;
    game.ResetGame();
    game.Line = static_cast<int>(machine.Lines.size());
    game.RealBet = machine.BetTable.front();
    game.TotalBet = game.RealBet * static_cast<float>(game.Line);
    // Rows in TestSymbols are what switch on the statistics in scoreLines; a win on a line beyond
    // the end of TestLines would get no line row.
    game.TestSymbols.resize(machine.Symbols.size());
    game.TestLines.resize(machine.Lines.size());
    report.symbols.resize(machine.Symbols.size());
    report.lines.resize(machine.Lines.size());
    for (size_t i = 0; i < report.symbols.size(); ++i) report.symbols[i].ID = static_cast<int>(i);
    for (size_t i = 0; i < report.lines.size(); ++i) report.lines[i].ID = static_cast<int>(i);

    std::vector<int> deck(evaluator.cellCount());
    for (int64_t n = 0; n < count; ++n) {
        game.Spin();
        const bool paid = game.FreeSpinCount == 0;
        if (paid) {
            game.GameWin = 0;
            ++report.paidSpins;
            report.totalBet += game.TotalBet;
        } else {
            ++report.freeSpins;
        }
        // Read before scoring, because CheckSpinWin goes on to move the free-spin counters.
        const bool inSeries = game.InFreeSpin();
        evaluator.GetDeck(random, deck);
        evaluator.CheckSpinWin(deck, game);

        ++report.spins;
        report.totalWin += game.SpinWin;
        if (inSeries) report.freeSpinWin += game.SpinWin;
        if (!game.Wins.empty()) ++report.hits;
        if (game.NewFreeSpinCount > 0) {
            ++report.freeSpinTriggers;
            report.freeSpinsAwarded += game.NewFreeSpinCount;
            if (paid) ++report.seriesStarted;
        }
        if ((n + 1) % kFlushEvery == 0) {
            flush(game.TestSymbols, report.symbols);
            flush(game.TestLines, report.lines);
        }
        // 262144 is 64 times 4096, so the rows have just been flushed whenever progress is called
        // here.
        if (progress && (n + 1) % kProgressEvery == 0 && !progress(n + 1, count)) break;
    }
    // Picks up the spins since the last full block: a run of 10000 flushes at 4096 and 8192 and
    // leaves 1808 for here.
    flush(game.TestSymbols, report.symbols);
    flush(game.TestLines, report.lines);
    // Each line is staked RealBet on a paid spin, so the line rows' bets add up to totalBet. A
    // symbol can win on any line, so its row is measured against the whole stake.
    for (auto& row : report.lines) row.Bet = double(game.RealBet) * double(report.paidSpins);
    for (auto& row : report.symbols) row.Bet = report.totalBet;
    if (progress) progress(report.spins, count);
    return report;
}

}  // namespace Korvo::Slots
