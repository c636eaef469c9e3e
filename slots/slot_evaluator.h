// The rules of a spin for one machine: drawing a result from the weighted reels and
// scoring it (lines, wild multipliers, full-column wilds, scatters and free spins).
// Free of the engine, so the simulation and the benchmark run it as the game does.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "slots/game_result.h"
#include "slots/qe_choice.h"
#include "slots/slot_machine_def.h"
#include "slots/slot_random.h"

namespace Korvo::Slots {

class SlotEvaluator {
  public:
    // The machine must have passed validateMachine; it is copied where the rules need it.
    explicit SlotEvaluator(const SlotMachineDef& machine);

    const SlotMachineDef& machine() const { return machine_; }
    int cellCount() const { return machine_.ReelCount * machine_.RowCount; }
    const std::vector<QeChoice>& choice() const { return choice_; }

    // Rebuilds the weighted choices from the symbols' weights (one per reel).
    void buildChoices();

    // Draws every cell, reel-major (index = reel * RowCount + row).
    void GetDeck(SlotRandom& random, std::span<int> deck) const {
        const int rows = machine_.RowCount;
        for (int r = 0; r < machine_.ReelCount; ++r) {
            const QeChoice& c = choice_[r];
            const std::vector<int16_t>& table = choiceTable_[r];
            for (int row = 0; row < rows; ++row) {
                const int x = random.Range(0, c.ValueTotal - 1);
                deck[r * rows + row] = table.empty() ? c.Choice(x) : table[x];
            }
        }
    }

    // Scores `result` into `game`. Full-column wilds are written back into `result` as the
    // machine's Wild symbol, which is what the reels then show and the win display pulses.
    void CheckSpinWin(std::span<int> result, GameResult& game) const;

  private:
    template <int kReels>
    void scoreLines(std::span<const int> result, const uint8_t* cellFlags, GameResult& game) const;

    SlotMachineDef machine_;
    std::vector<QeChoice> choice_;
    // choice_[r].Choice(x) for every x, when the reel's weights are few enough to list:
    // the walk over the entries costs more than the rest of the spin.
    std::vector<std::vector<int16_t>> choiceTable_;
    // Deck index of each line's cell on each reel.
    std::vector<std::array<int, kMaxReels>> lineCells_;
    // Per symbol: what the line walk needs to know, in one byte.
    std::vector<uint8_t> flags_;
    std::vector<int> rewards_;  // reward[n] of symbol s at s * kMaxReels + n, in one block
    std::vector<SymbolType> types_;
    int wildIdx_ = -1;
    int scatterIdx_ = -1;
    bool hasWildFC_ = false;
};

}  // namespace Korvo::Slots
