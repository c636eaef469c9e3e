// Scoring one spin: the walk along each active line, wild multipliers, scatters.
#include "slots/slot_evaluator.h"

#include <algorithm>

namespace Korvo::Slots {

namespace {
constexpr int kChoiceTableMax = 1 << 16;
constexpr uint8_t kWild = 1, kWild2X = 2, kWild3X = 4, kScatter = 8, kPays = 16, kWildFC = 32;
}  // namespace

SlotEvaluator::SlotEvaluator(const SlotMachineDef& machine) : machine_(machine) {
    for (const auto& s : machine_.Symbols) types_.push_back(s.type);
    wildIdx_ = machine_.GetSymbolIdxByType(SymbolType::Wild);
    scatterIdx_ = machine_.GetSymbolIdxByType(SymbolType::Scatter);
    hasWildFC_ = machine_.GetSymbolIdxByType(SymbolType::WildFC) >= 0;
    for (auto type : types_) {
        uint8_t f = 0;
        if (type == SymbolType::Wild) f = kWild;
        if (type == SymbolType::Wild2X) f = kWild | kWild2X;
        if (type == SymbolType::Wild3X) f = kWild | kWild3X;
        if (type == SymbolType::Scatter) f = kScatter;
        if (type == SymbolType::Normal) f = kPays;
        if (type == SymbolType::WildFC) f = kWildFC;
        flags_.push_back(f);
    }
    for (const auto& line : machine_.Lines) {
        std::array<int, kMaxReels> cells{};
        for (int r = 0; r < machine_.ReelCount; ++r)
            cells[r] = r * machine_.RowCount + line.Slots[r];
        lineCells_.push_back(cells);
    }
    for (const auto& sym : machine_.Symbols)
        rewards_.insert(rewards_.end(), sym.reward.begin(), sym.reward.end());
    buildChoices();
}

void SlotEvaluator::buildChoices() {
    choice_.assign(machine_.ReelCount, QeChoice{});
    choiceTable_.assign(machine_.ReelCount, {});
    for (int r = 0; r < machine_.ReelCount; ++r) {
        for (size_t s = 0; s < machine_.Symbols.size(); ++s)
            choice_[r].Add(static_cast<int>(s), machine_.Symbols[s].frequency[r]);
        const QeChoice& c = choice_[r];
        if (c.ValueTotal > 0 && c.ValueTotal <= kChoiceTableMax &&
            machine_.Symbols.size() < 32768) {
            auto& table = choiceTable_[r];
            table.resize(c.ValueTotal);
            for (int x = 0; x < c.ValueTotal; ++x) table[x] = static_cast<int16_t>(c.Choice(x));
        }
    }
}

template <int kReels>
void SlotEvaluator::scoreLines(std::span<const int> result, const uint8_t* cellFlags,
                               GameResult& game) const {
    const int reels = kReels > 0 ? kReels : machine_.ReelCount;
    const bool stats = !game.TestSymbols.empty();
    const int lineCount = std::min(game.Line, static_cast<int>(lineCells_.size()));
    for (int l = 0; l < lineCount; ++l) {
        const auto& at = lineCells_[l];
        // Wilds before the first other symbol are skipped but count as matches.
        int r = 0;
        while (r < reels && (cellFlags[at[r]] & kWild)) ++r;
        if (r >= reels) continue;                   // wilds only
        if (!(cellFlags[at[r]] & kPays)) continue;  // a scatter, bonus or no symbol leads
        const int lineSymbol = result[at[r]];
        // Most lines end on the next reel, so the walk stops early rather than scoring
        // every reel of every line.
        for (++r; r < reels; ++r)
            if (result[at[r]] != lineSymbol && !(cellFlags[at[r]] & kWild)) break;
        const int matches = r;
        const int reward = rewards_[lineSymbol * kMaxReels + matches - 1];
        if (reward == 0) continue;
        // Multipliers count anywhere on the line, also past the end of the match.
        int wild2x = 0;
        bool wild3x = false;
        for (int k = 0; k < reels; ++k) {
            const uint8_t f = cellFlags[at[k]];
            wild2x += (f & kWild2X) != 0;
            wild3x = wild3x || (f & kWild3X);
        }
        const int multiplier = wild3x ? 3 : wild2x >= 2 ? 4 : wild2x == 1 ? 2 : 1;
        const float win = game.RealBet * static_cast<float>(reward * multiplier);
        game.Wins.push_back(WinItem{l, lineSymbol, matches, win});
        game.SpinWin += win;
        if (stats) {
            game.TestSymbols[lineSymbol].Hit += 1;
            game.TestSymbols[lineSymbol].WinGold += win;
            if (l < static_cast<int>(game.TestLines.size())) {
                game.TestLines[l].Hit += 1;
                game.TestLines[l].WinGold += win;
            }
        }
    }
}

void SlotEvaluator::CheckSpinWin(std::span<int> result, GameResult& game) const {
    const int reels = machine_.ReelCount;
    const int rows = machine_.RowCount;
    const int cells = reels * rows;
    const auto symbolCount = static_cast<unsigned>(flags_.size());
    // A cell outside the symbol table (a failed draw reads -1) is no symbol: it ends a line
    // and pays nothing.
    auto flagsOf = [&](int s) -> uint8_t {
        return static_cast<unsigned>(s) < symbolCount ? flags_[s] : 0;
    };

    if (hasWildFC_ && wildIdx_ >= 0) {
        for (int r = 0; r < reels; ++r) {
            bool column = false;
            for (int row = 0; row < rows; ++row)
                column |= (flagsOf(result[r * rows + row]) & kWildFC) != 0;
            if (column)
                for (int row = 0; row < rows; ++row) result[r * rows + row] = wildIdx_;
        }
    }

    game.ResetSpin();
    // Each cell's symbol flags once, for the walks along the lines.
    std::array<uint8_t, kMaxReels * kMaxRows> cellFlags;
    for (int i = 0; i < cells; ++i) cellFlags[i] = flagsOf(result[i]);

    switch (reels) {
        // The common shapes get loops the compiler unrolls; the walk itself is the same.
        case 3:
            scoreLines<3>(result, cellFlags.data(), game);
            break;
        case 5:
            scoreLines<5>(result, cellFlags.data(), game);
            break;
        default:
            scoreLines<0>(result, cellFlags.data(), game);
            break;
    }

    game.GameWin += game.SpinWin;
    if (game.InFreeSpin()) {
        game.FreeSpinTotalWins += game.SpinWin;
        game.FreeSpinAccumWins += game.SpinWin;
    }

    if (scatterIdx_ >= 0) {
        int scatters = 0;
        for (int i = 0; i < cells; ++i) scatters += (cellFlags[i] & kScatter) != 0;
        if (scatters >= 3 && scatters <= reels) {
            game.NewFreeSpinCount = machine_.Symbols[scatterIdx_].reward[scatters - 1];
            game.FreeSpinAccumCount += game.NewFreeSpinCount;
        }
    }
    game.FreeSpinTotalCount += game.NewFreeSpinCount;
    if (game.FreeSpinTotalCount > 0) game.FreeSpinCount += 1;
}

}  // namespace Korvo::Slots
