// The fixture machine for the slot rule tests.
#include "tests/slots/machine_fixture.h"

#include <gtest/gtest.h>

namespace slots_test {

using namespace Korvo::Slots;

// Builds the machine, decks and result records that the slot rule tests share. Decks are flat
// lists indexed reel * rows + row with row 0 at the bottom, and both deck builders and the pay
// lines keep to that layout.
SlotMachineDef fixtureMachine() {
    SlotMachineDef m;
    m.name = "fixture";
    m.ReelCount = 5;
    m.RowCount = 3;
    // The order must match the Sym enum in the header, whose values the tests use as indices into
    // this list.
    m.Symbols = {
        Symbol("A", SymbolType::Normal, 10, "0,0,10,40,100"),
        Symbol("B", SymbolType::Normal, 10, "0,0,5,20,50"),
        Symbol("C", SymbolType::Normal, 10, "0,0,0,0,0"),
        Symbol("W", SymbolType::Wild, 1, "0,0,0,0,0"),
        Symbol("W2", SymbolType::Wild2X, 1, "0,0,0,0,0"),
        Symbol("W3", SymbolType::Wild3X, 1, "0,0,0,0,0"),
        Symbol("FC", SymbolType::WildFC, 1, "0,0,0,0,0"),
        Symbol("S", SymbolType::Scatter, 1, "0,0,8,12,20"),
        Symbol("X", SymbolType::Bonus, 1, "0,0,0,0,0"),
    };
    Line middle, bottom, top;
    middle.Slots = {1, 1, 1, 1, 1};
    bottom.Slots = {0, 0, 0, 0, 0};
    top.Slots = {2, 2, 2, 2, 2};
    // The middle line comes first so that a result with one line plays it alone.
    m.Lines = {middle, bottom, top};
    m.BetTable = {1, 2, 5};
    m.LineMin = 1;
    m.rngType = RNGType::MersenneTwister;
    EXPECT_TRUE(validateMachine(m).empty());
    return m;
}

// Expects at least one row and rows of equal length. The first row given lands in the highest row:
// with three rows, its third entry goes to cell 2 * 3 + 2 = 8.
std::vector<int> deckFromRows(std::initializer_list<std::initializer_list<int>> topToBottom) {
    const int rows = static_cast<int>(topToBottom.size());
    const int reels = static_cast<int>(topToBottom.begin()->size());
    std::vector<int> deck(reels * rows);
    int row = rows - 1;
    for (const auto& line : topToBottom) {
        int reel = 0;
        for (int s : line) deck[reel++ * rows + row] = s;
        --row;
    }
    return deck;
}

std::vector<int> deckWithMiddle(const std::vector<int>& middle) {
    std::vector<int> deck(5 * 3);
    int reel = 0;
    for (int s : middle) {
        // B and C alternate from reel to reel, so the outer lines break at reel 2. At most five
        // entries fit.
        deck[reel * 3 + 0] = reel % 2 ? B : C;
        deck[reel * 3 + 1] = s;
        deck[reel * 3 + 2] = reel % 2 ? C : B;
        ++reel;
    }
    return deck;
}

GameResult resultFor(int lines, float bet) {
    GameResult g;
    g.Line = lines;
    g.RealBet = bet;
    g.TotalBet = bet * static_cast<float>(lines);
    return g;
}

}  // namespace slots_test
