// What a spin and its free-spin series have won so far, plus the simulation's statistics
// rows: WinItem (one paying line), TestItem (one statistics row) and GameResult.
#pragma once

#include <vector>

namespace Korvo::Slots {

struct WinItem {
    int Line = 0;       // line index
    int SymbolIdx = 0;  // paying symbol
    int Matches = 0;    // consecutive reels from the left
    float WinGold = 0;
};

struct TestItem {
    int ID = 0;
    int Hit = 0;
    float Bet = 0;
    float WinGold = 0;
};

struct GameResult {
    float GameWin = 0;  // the paid spin, its free spins and its double-up gains
    float SpinWin = 0;  // the last spin
    std::vector<WinItem> Wins;
    int NewFreeSpinCount = 0;    // awarded by the last spin
    int FreeSpinCount = 0;       // number of the next free spin
    int FreeSpinTotalCount = 0;  // awarded in the current series
    float FreeSpinTotalWins = 0;
    int FreeSpinAccumCount = 0;  // lifetime totals
    float FreeSpinAccumWins = 0;
    int Line = 0;  // active lines
    float RealBet = 0;
    float TotalBet = 0;
    std::vector<TestItem> TestSymbols;  // empty outside the simulation
    std::vector<TestItem> TestLines;

    void ResetSpin() {
        SpinWin = 0;
        Wins.clear();  // keeps its capacity: a spin allocates nothing once warmed up
        NewFreeSpinCount = 0;
    }
    void ResetGame() {
        GameWin = 0;
        ResetSpin();
        FreeSpinCount = FreeSpinTotalCount = FreeSpinAccumCount = 0;
        FreeSpinTotalWins = FreeSpinAccumWins = 0;
    }
    bool InFreeSpin() const {
        return FreeSpinTotalCount != 0 && FreeSpinCount <= FreeSpinTotalCount;
    }
    // Called when a spin starts: a finished series clears its counters.
    void Spin() {
        if (FreeSpinCount > FreeSpinTotalCount) {
            FreeSpinCount = FreeSpinTotalCount = 0;
            FreeSpinTotalWins = 0;
        }
    }
};

}  // namespace Korvo::Slots
