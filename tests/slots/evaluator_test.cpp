// The scoring rules of one spin: the line walk with leading wilds, wild multipliers,
// full-column wilds, scatters and the free-spin series, and the weighted draw.
#include <gtest/gtest.h>

#include "slots/slot_evaluator.h"
#include "tests/slots/machine_fixture.h"

using namespace Korvo::Slots;
using namespace slots_test;

namespace {

// Checks how a spin is scored by handing SlotEvaluator hand-written decks and reading back the
// GameResult it fills in. The line table runs through one parameterised test, a case per deck; the
// tests after it cover full-column wilds, active lines, scatters and the free-spin series. A
// GameResult carries state from spin to spin, so the series tests call Spin before each further
// CheckSpinWin on the same record. The draw is checked by running a second generator in step with
// GetDeck, and QeChoice is also walked directly.
struct LineCase {
    const char* what;
    std::vector<int> middle;
    int symbol;  // -1: the line pays nothing
    int matches;
    float win;  // at a line bet of 2
};

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, PaysTheMiddleLine) {
    const LineCase& c = GetParam();
    SlotEvaluator e(fixtureMachine());
    auto deck = deckWithMiddle(c.middle);
    // With one line active only the middle row is scored, because the fixture machine lists that
    // line first.
    GameResult g = resultFor(1, 2.f);
    e.CheckSpinWin(deck, g);
    // A case with -1 expects no entry in Wins at all, rather than an entry worth zero, so its
    // matches and win are not read.
    if (c.symbol < 0) {
        EXPECT_TRUE(g.Wins.empty());
        EXPECT_EQ(g.SpinWin, 0.f);
        return;
    }
    ASSERT_EQ(g.Wins.size(), 1u);
    EXPECT_EQ(g.Wins[0].Line, 0);
    EXPECT_EQ(g.Wins[0].SymbolIdx, c.symbol);
    EXPECT_EQ(g.Wins[0].Matches, c.matches);
    // The win is reward * line bet * wild multiplier. A, W3, W2, W2, B matches four reels: 40 * 2
    // * 3 = 240. In A, A, W2, B, W2 the match ends after reel 3, yet the W2 on reel 5 still
    // multiplies: 10 * 2 * 4 = 80.
    EXPECT_FLOAT_EQ(g.Wins[0].WinGold, c.win);
    EXPECT_FLOAT_EQ(g.SpinWin, c.win);
    EXPECT_FLOAT_EQ(g.GameWin, c.win);
}

// A pays 10 / 40 / 100 for 3 / 4 / 5 reels, B 5 / 20 / 50; the line bet is 2.
INSTANTIATE_TEST_SUITE_P(
    Slots, LineRules,
    ::testing::Values(LineCase{"three of a kind", {A, A, A, B, C}, A, 3, 20},
                      LineCase{"five of a kind", {A, A, A, A, A}, A, 5, 200},
                      LineCase{"a wild continues the line", {A, A, W, B, C}, A, 3, 20},
                      LineCase{"one Wild2X doubles", {A, A, W2, B, C}, A, 3, 40},
                      LineCase{
                          "a second Wild2X past the match quadruples", {A, A, W2, B, W2}, A, 3, 80},
                      LineCase{"Wild3X beats two Wild2X", {A, W3, W2, W2, B}, A, 4, 240},
                      LineCase{"Wild3X past the match still triples", {B, B, B, A, W3}, B, 3, 30},
                      LineCase{"leading wilds are skipped", {W, W, A, A, C}, A, 4, 80},
                      LineCase{"leading Wild2X counts", {W2, A, A, C, C}, A, 3, 40},
                      LineCase{"wilds only pay nothing", {W, W2, W, W, W}, -1, 0, 0},
                      LineCase{"a scatter lead pays nothing", {S, A, A, A, A}, -1, 0, 0},
                      LineCase{"a bonus lead pays nothing", {W, X, X, X, X}, -1, 0, 0},
                      LineCase{"two of a kind pay nothing here", {A, A, B, B, B}, -1, 0, 0},
                      LineCase{"a zero reward pays nothing", {C, C, C, C, C}, -1, 0, 0},
                      LineCase{"another symbol ends the line", {B, B, B, A, B}, B, 3, 10}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // each name to be unique, so two descriptions must not differ in punctuation alone. "three
        // of a kind" becomes "three_of_a_kind".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(SlotEvaluator, FullColumnWildTurnsItsWholeReelIntoWild) {
    SlotEvaluator e(fixtureMachine());
    // Reel 3 shows the full-column wild in its top row only; the middle line reads A A ? A B.
    auto deck = deckFromRows({{B, C, FC, C, B}, {A, A, B, A, B}, {C, B, C, B, C}});
    GameResult g = resultFor(3);
    e.CheckSpinWin(deck, g);
    // CheckSpinWin changes the caller's deck: reel 3 has index 2, so its cells 6 to 8 all read W
    // afterwards. The middle line is then A A W A B, four matches for 40 at a line bet of 1.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(deck[2 * 3 + row], W) << "row " << row;
    ASSERT_EQ(g.Wins.size(), 1u);
    EXPECT_EQ(g.Wins[0].Line, 0);
    EXPECT_EQ(g.Wins[0].SymbolIdx, A);
    EXPECT_EQ(g.Wins[0].Matches, 4);
    EXPECT_FLOAT_EQ(g.SpinWin, 40.f);
}

TEST(SlotEvaluator, OnlyActiveLinesPay) {
    SlotEvaluator e(fixtureMachine());
    // Bottom row B B B ..., middle A A A ...: line 2 (bottom) pays only with two lines on.
    auto deck = deckFromRows({{C, B, C, B, C}, {A, A, A, C, C}, {B, B, B, C, C}});
    GameResult one = resultFor(1);
    e.CheckSpinWin(deck, one);
    EXPECT_EQ(one.Wins.size(), 1u);
    GameResult two = resultFor(2);
    e.CheckSpinWin(deck, two);
    ASSERT_EQ(two.Wins.size(), 2u);
    EXPECT_EQ(two.Wins[1].Line, 1);
    EXPECT_FLOAT_EQ(two.SpinWin, 15.f);
}

// One row of the scatter table: how many cells of the deck hold a scatter (at most six, the length
// of the cell list) and the free spins expected for them.
struct ScatterCase {
    int scatters;
    int freeSpins;
};

TEST(SlotEvaluator, ScattersAnywhereAwardFreeSpinsFromThreeUpToTheReelCount) {
    // The scatter pays 8 / 12 / 20 free spins for 3 / 4 / 5; six on five reels award none.
    const ScatterCase cases[] = {{2, 0}, {3, 8}, {4, 12}, {5, 20}, {6, 0}};
    SlotEvaluator e(fixtureMachine());
    for (const auto& c : cases) {
        // C has a reward of zero for any match length, so the filler cannot add a line win.
        std::vector<int> deck(15, C);
        // Spread over rows and reels; two may share a reel.
        const int cells[] = {0, 4, 8, 12, 14, 1};
        // A cell is reel * 3 + row, so 12 and 14 both lie on reel 5. With five scatters reel 4 has
        // none, yet 20 spins are due: scatters are counted, not the reels that show one.
        for (int i = 0; i < c.scatters; ++i) deck[cells[i]] = S;
        GameResult g = resultFor(3);
        e.CheckSpinWin(deck, g);
        EXPECT_EQ(g.NewFreeSpinCount, c.freeSpins) << c.scatters << " scatters";
        EXPECT_EQ(g.FreeSpinTotalCount, c.freeSpins);
        // An award puts the counter at 1, the number of the first free spin still to be played.
        EXPECT_EQ(g.FreeSpinCount, c.freeSpins > 0 ? 1 : 0);
        EXPECT_EQ(g.FreeSpinAccumCount, c.freeSpins);
    }
}

TEST(SlotEvaluator, FreeSpinSeriesCountsItsSpinsAndWinsThenClearsOnTheNextSpin) {
    SlotEvaluator e(fixtureMachine());
    auto threeScatters = deckFromRows({{S, C, S, C, S}, {C, B, C, B, C}, {B, C, B, C, B}});
    auto aWin = deckWithMiddle({A, A, A, B, C});  // 10 at a line bet of 1
    auto nothing = deckWithMiddle({C, B, C, B, C});

    GameResult g = resultFor(1);
    g.Spin();
    e.CheckSpinWin(threeScatters, g);  // the paid spin awarding the series
    EXPECT_EQ(g.FreeSpinTotalCount, 8);
    EXPECT_EQ(g.FreeSpinCount, 1);
    EXPECT_TRUE(g.InFreeSpin());

    float seriesWins = 0;
    for (int spin = 1; spin <= 8; ++spin) {
        g.Spin();
        EXPECT_EQ(g.FreeSpinCount, spin) << "series counters kept while it runs";
        // Copied for each spin, since CheckSpinWin may write to the deck it is given.
        auto deck = spin == 3 ? aWin : nothing;
        e.CheckSpinWin(deck, g);
        seriesWins += g.SpinWin;
    }
    // Each scored free spin moves the counter on by one, so after eight spins it stands at 9, past
    // the total of 8, and that ends InFreeSpin. The totals stay readable until the next call of
    // Spin.
    EXPECT_EQ(g.FreeSpinCount, 9);
    EXPECT_FALSE(g.InFreeSpin());
    EXPECT_FLOAT_EQ(g.FreeSpinTotalWins, 10.f);
    EXPECT_FLOAT_EQ(seriesWins, 10.f);
    EXPECT_FLOAT_EQ(g.GameWin, 10.f) << "the series' wins stay for the double-up game";

    g.Spin();  // the next spin ends the series
    EXPECT_EQ(g.FreeSpinCount, 0);
    EXPECT_EQ(g.FreeSpinTotalCount, 0);
    EXPECT_EQ(g.FreeSpinTotalWins, 0.f);
    EXPECT_EQ(g.FreeSpinAccumCount, 8) << "lifetime totals survive";
    EXPECT_FLOAT_EQ(g.FreeSpinAccumWins, 10.f);
}

TEST(SlotEvaluator, ScattersDuringASeriesAddSpins) {
    SlotEvaluator e(fixtureMachine());
    auto threeScatters = deckFromRows({{S, C, S, C, S}, {C, B, C, B, C}, {B, C, B, C, B}});
    GameResult g = resultFor(1);
    e.CheckSpinWin(threeScatters, g);
    g.Spin();
    e.CheckSpinWin(threeScatters, g);
    // The second award is added to the first, 8 + 8 = 16, while the counter only moves on by the
    // one free spin played; it does not start again at 1.
    EXPECT_EQ(g.FreeSpinTotalCount, 16);
    EXPECT_EQ(g.FreeSpinCount, 2);
}

TEST(SlotEvaluator, DrawFollowsTheWeightsAndLeavesOutZeroWeights) {
    SlotMachineDef m = fixtureMachine();
    m.Symbols[W].frequency = {0, 5, 5, 5, 0};
    SlotEvaluator e(m);
    ASSERT_EQ(e.choice().size(), 5u);
    // On reel 1 A, B and C weigh 10 each, the five other symbols 1 each and W nothing, which makes
    // 35.
    EXPECT_EQ(e.choice()[0].ValueTotal, 10 * 3 + 5);
    SlotRandom random(RNGType::MersenneTwister);
    // Both generators must yield the same sequence and be asked equally often: one draw per cell,
    // in deck order. An extra draw inside GetDeck would put them out of step and fail the
    // comparison below.
    SlotRandom reference(RNGType::MersenneTwister);
    std::vector<int> deck(15);
    std::vector<int> count(m.Symbols.size(), 0);
    for (int n = 0; n < 2000; ++n) {
        e.GetDeck(random, deck);
        for (int cell = 0; cell < 15; ++cell) {
            // The same draw through the plain weighted walk gives the same symbol.
            const auto& c = e.choice()[cell / 3];
            ASSERT_EQ(deck[cell], c.Choice(reference.Range(0, c.ValueTotal - 1)));
            if (cell < 3 || cell >= 12) {
                ASSERT_NE(deck[cell], W) << "weight 0 on reels 1 and 5";
            }
            ++count[deck[cell]];
        }
    }
    // A weighs ten times as much as S on each reel, so asking for a factor of five leaves wide
    // room for chance.
    EXPECT_GT(count[A], 5 * count[S]);
}

// Weight 2 gives symbol 7 the values 0 and 1, weight 0 gives 8 none, and weight 3 gives 9 the
// values 2 to 4. Values outside 0 to ValueTotal - 1 return -1, and with no entries that includes
// 0.
TEST(QeChoice, WalksTheWeightsInOrder) {
    QeChoice c;
    c.Add(7, 2);
    c.Add(8, 0);
    c.Add(9, 3);
    EXPECT_EQ(c.ValueTotal, 5);
    const int expected[] = {7, 7, 9, 9, 9};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.Choice(x), expected[x]);
    EXPECT_EQ(c.Choice(-1), -1);
    EXPECT_EQ(c.Choice(5), -1);
    QeChoice empty;
    EXPECT_EQ(empty.Choice(0), -1);
}

// The -1 is what QeChoice returns when no entry fits. It ends the match like a foreign symbol, so
// the A on reel 5 is not counted.
TEST(SlotEvaluator, AFailedDrawEndsTheLineInsteadOfReadingOutsideTheSymbols) {
    SlotEvaluator e(fixtureMachine());
    auto deck = deckWithMiddle({A, A, A, -1, A});
    GameResult g = resultFor(3);
    e.CheckSpinWin(deck, g);
    ASSERT_EQ(g.Wins.size(), 1u);
    EXPECT_EQ(g.Wins[0].Matches, 3);
}

}  // namespace
