// The reel engine on the simulated clock: lines and bet wrapping, a spin from start to the
// last splash, reels stopping one after another, charging and paying, free spins.
#include "slots/slot_game.h"

#include <gtest/gtest.h>

#include "platform/engine/world.h"
#include "tests/slots/machine_fixture.h"

using namespace Korvo::Slots;
using namespace slots_test;

namespace {

class SlotGameTest : public ::testing::Test {
  protected:
    SlotGameTest() : world(engine::WorldOptions::ForTest("slots")), scope(world) {}

    SlotGame& makeGame(const SlotMachineDef& machine) {
        auto& go = engine::GameObject::Create(world, "SlotGame");
        auto& g = go.AddComponent<SlotGame>();
        g.setMachine(machine);
        world.step();  // Start
        return g;
    }

    // Steps until the spin and its splashes are over; the splash dialog is played by
    // answering each splash at once.
    void finishSpin(SlotGame& g, float maxSeconds = 30.f) {
        ASSERT_TRUE(world.stepUntil([&] { return !g.InSpin && !g.InResult; }, maxSeconds));
    }

    engine::World world;
    engine::World::Scope scope;
};

TEST_F(SlotGameTest, LinesAndBetWrapAtBothEnds) {
    SlotMachineDef m = fixtureMachine();
    m.LineMin = 2;
    SlotGame& g = makeGame(m);
    EXPECT_EQ(g.Line, 2);
    g.LineSet(3);
    EXPECT_EQ(g.Line, 3);
    g.LineSet(4);  // past the number of lines: back to the least
    EXPECT_EQ(g.Line, 2);
    g.LineSet(1);  // below the least: all lines
    EXPECT_EQ(g.Line, 3);
    EXPECT_FLOAT_EQ(g.TotalBet, 3.f);

    g.BetSet(2);
    EXPECT_FLOAT_EQ(g.RealBet, 5.f);
    EXPECT_FLOAT_EQ(g.TotalBet, 15.f);
    g.BetSet(3);  // past the table: the first bet
    EXPECT_EQ(g.Bet, 0);
    EXPECT_FLOAT_EQ(g.TotalBet, 3.f);
    g.BetSet(-1);  // below: the last bet
    EXPECT_EQ(g.Bet, 2);

    g.LineSet(2);
    EXPECT_EQ(g.Markers[1].image->color,
              engine::Color(m.Lines[1].color.r, m.Lines[1].color.g, m.Lines[1].color.b, 1));
    EXPECT_EQ(g.Markers[2].image->color, engine::Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(g.Markers[2].text->text(), "3");
    EXPECT_EQ(g.Markers[2].text->color, engine::Color(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(SlotGameTest, ReelsStopOneAfterAnotherAndShowTheDrawnRows) {
    SlotGame& g = makeGame(fixtureMachine());
    std::vector<std::pair<int, double>> stops;
    std::vector<int> shownAtStop;
    g.ReelStopCallback = [&](int reel) {
        stops.push_back({reel, world.time().time});
        for (int row = 0; row < 3; ++row) {
            shownAtStop.push_back(g.Reels[reel]->shownSymbol(row));
            EXPECT_FLOAT_EQ(g.Reels[reel]->offset(), 0.f);
        }
        // The next reel is still running: reels stop strictly in turn.
        if (reel + 1 < 5) {
            EXPECT_TRUE(g.Reels[reel + 1]->InSpin);
        }
    };
    int spinEnds = 0;
    g.SpinEndCallback = [&] { ++spinEnds; };
    g.SplashShowCallback = [&](int) { g.SplashDone(); };
    int splashEnds = 0;
    g.SplashEndCallback = [&] { ++splashEnds; };

    const float goldBefore = g.Gold;
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    EXPECT_FLOAT_EQ(g.Gold, goldBefore - g.TotalBet);
    EXPECT_EQ(g.Spin(), SlotReturnCode::InSpin);
    const double started = world.time().time;
    finishSpin(g);

    ASSERT_EQ(stops.size(), 5u);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(stops[r].first, r);
    EXPECT_GT(stops[0].second - started, 0.5) << "no reel stops before the result is drawn";
    for (int r = 1; r < 5; ++r) EXPECT_GT(stops[r].second, stops[r - 1].second);
    // What each reel came to rest on is the drawn result (full-column wilds shown as Wild).
    for (int cell = 0; cell < 15; ++cell) EXPECT_EQ(shownAtStop[cell], g.Deck[cell]) << cell;
    EXPECT_EQ(spinEnds, 1);
    EXPECT_EQ(splashEnds, 1);
    EXPECT_FLOAT_EQ(g.Gold, goldBefore - g.TotalBet + g.gameResult.SpinWin);
}

TEST_F(SlotGameTest, NotEnoughGoldRefusesAPaidSpin) {
    SlotGame& g = makeGame(fixtureMachine());
    g.Gold = 0.5f;
    EXPECT_EQ(g.Spin(), SlotReturnCode::NoGold);
    EXPECT_FALSE(g.InSpin);
    EXPECT_FLOAT_EQ(g.Gold, 0.5f);
}

// Reel 4 holds only scatters, the others only A: every spin shows three scatters (8 free
// spins) and pays A A A on the middle line.
SlotMachineDef scatterMachine() {
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[A].frequency = {1, 1, 1, 0, 1};
    m.Symbols[S].frequency[3] = 1;
    return m;
}

TEST_F(SlotGameTest, FreeSpinsCostNothingAndTheirWinsAddToGold) {
    SlotMachineDef m = fixtureMachine();
    SlotGame& g = makeGame(m);
    g.SplashShowCallback = [&](int) { g.SplashDone(); };
    // The series is awarded by hand so the spins themselves can be scripted.
    g.gameResult.FreeSpinTotalCount = 2;
    g.gameResult.FreeSpinCount = 1;
    g.gameResult.GameWin = 7;
    g.Gold = 0;  // free spins need no gold
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    EXPECT_FLOAT_EQ(g.Gold, 0.f);
    finishSpin(g);
    EXPECT_FLOAT_EQ(g.Gold, g.gameResult.SpinWin);
    EXPECT_EQ(g.gameResult.FreeSpinCount, 2);
    const float afterFirst = g.Gold;
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    finishSpin(g);
    EXPECT_EQ(g.gameResult.FreeSpinCount, 3);
    EXPECT_EQ(g.SplashCount[int(SplashType::FreeSpinEnd)], 0) << "cleared once shown";
    EXPECT_GE(g.gameResult.GameWin, 7.f) << "a series keeps the paid spin's win";
    // The series is over: the next spin is charged again.
    g.Gold = afterFirst + g.gameResult.SpinWin + 10;
    const float before = g.Gold;
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    EXPECT_FLOAT_EQ(g.Gold, before - g.TotalBet);
    EXPECT_EQ(g.gameResult.FreeSpinTotalCount, 0);
}

TEST_F(SlotGameTest, SplashesShowInOrderAndAnticipationLengthensLaterReels) {
    SlotGame& g = makeGame(scatterMachine());
    std::vector<int> shown;
    g.SplashShowCallback = [&](int type) {
        shown.push_back(type);
        g.SplashDone();
    };
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    ASSERT_TRUE(world.stepUntil([&] { return g.ActiveReel >= 0; }, 2.f));
    // Three scatters on reel 4: only reel 5 runs the longer distance, and is flagged.
    for (int r = 0; r < 4; ++r) {
        EXPECT_FLOAT_EQ(g.Reels[r]->MinimumRotateDistance, 640.f);
        EXPECT_FALSE(g.Reels[r]->bSlotIndicateFirst);
    }
    EXPECT_FLOAT_EQ(g.Reels[4]->MinimumRotateDistance, 4000.f);
    EXPECT_TRUE(g.Reels[4]->bSlotIndicateFirst);
    ASSERT_TRUE(world.stepUntil([&] { return g.InResult; }, 30.f));
    EXPECT_EQ(g.gameResult.NewFreeSpinCount, 8);
    ASSERT_TRUE(world.stepUntil([&] { return g.InSplashShow; }, 1.f));
    EXPECT_EQ(g.SplashActive, int(SplashType::Line)) << "no five in a row: the line display first";
    EXPECT_TRUE(g.winHighlight.visible);
    // Each paying line shows for 1.2 s; only the middle line is active.
    ASSERT_TRUE(world.stepUntil([&] { return !g.InSplashShow; }, 1.3f));
    finishSpin(g);
    EXPECT_EQ(shown, std::vector<int>{int(SplashType::FreeSpin)});
    EXPECT_FALSE(g.winHighlight.visible);
}

TEST_F(SlotGameTest, FullColumnWildCoversItsReelAndLeavesInTheNextSpin) {
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[A].frequency.fill(1);
    m.Symbols[FC].frequency[2] = 1;
    m.Symbols[A].frequency[2] = 0;
    SlotGame& g = makeGame(m);
    g.SplashShowCallback = [&](int) { g.SplashDone(); };
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    finishSpin(g);
    UISGReel& reel = *g.Reels[2];
    ASSERT_TRUE(reel.SymbolFC);
    EXPECT_EQ(reel.columnPlace(), 0) << "its lowest row sits on row 0";
    for (int row = 0; row < 3; ++row) EXPECT_EQ(reel.shownSymbol(row), W);
    ASSERT_EQ(g.gameResult.Wins.size(), 1u);
    EXPECT_EQ(g.gameResult.Wins[0].Matches, 5);

    // Next spin: the column scrolls away after three shifts and a new one arrives.
    engine::GameObject* first = reel.SymbolFC.get();
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    ASSERT_TRUE(world.stepUntil([&] { return reel.SpinCount >= 3; }, 5.f));
    world.step();
    EXPECT_NE(reel.SymbolFC.get(), first);
    finishSpin(g);
    EXPECT_TRUE(reel.SymbolFC);
}

}  // namespace

namespace {

TEST_F(SlotGameTest, ReelsAccelerateToTheirTopSpeedAndRunTheirDistanceBeforeStopping) {
    SlotGame& g = makeGame(fixtureMachine());
    g.SplashShowCallback = [&](int) { g.SplashDone(); };
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    UISGReel& reel = *g.Reels[0];
    const float dt = world.options().frameTime;
    float previous = 0;
    // Before the result: speeding up by 3000 per second, never above 2000.
    while (g.ActiveReel < 0) {
        world.step();
        EXPECT_LE(reel.Speed, 2000.f);
        EXPECT_NEAR(reel.Speed - previous, std::min(3000.f * dt, 2000.f - previous), 0.5f);
        previous = reel.Speed;
    }
    // Asked to stop: the result's rows only enter after 640 units more.
    float run = 0;
    while (reel.StopOffset == -2) {
        world.step();
        run += reel.Speed * dt;
    }
    EXPECT_GE(run, 640.f);
    EXPECT_LE(run, 640.f + 185.f + 2000.f * dt);
    // Then it overshoots by more than the damping height and settles back to rest.
    float lowest = 0;
    ASSERT_TRUE(world.stepUntil(
        [&] {
            lowest = std::min(lowest, reel.offset());
            return !reel.InSpin;
        },
        5.f));
    EXPECT_LT(lowest, -64.f);
    EXPECT_GT(lowest, -185.f);
    EXPECT_FLOAT_EQ(reel.offset(), 0.f);
    finishSpin(g);
}

TEST_F(SlotGameTest, TheWinDisplayShowsEachPayingLineFor1_2Seconds) {
    // A A A B B everywhere: all three lines pay.
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[A].frequency = {1, 1, 1, 0, 0};
    m.Symbols[B].frequency = {0, 0, 0, 1, 1};
    SlotGame& g = makeGame(m);
    g.LineSet(3);
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    ASSERT_TRUE(world.stepUntil([&] { return g.InSplashShow; }, 30.f));
    ASSERT_EQ(g.gameResult.Wins.size(), 3u);
    const double start = world.time().time;
    std::vector<int> markers;
    float biggest = 1;
    ASSERT_TRUE(world.stepUntil(
        [&] {
            if (g.winHighlight.visible &&
                (markers.empty() || markers.back() != g.winHighlight.marker))
                markers.push_back(g.winHighlight.marker);
            biggest = std::max(biggest, g.Reels[0]->Symbols[1].go->transform().localScale().x);
            return !g.InSplashShow;
        },
        10.f));
    EXPECT_NEAR(world.time().time - start, 3 * 1.2, 0.05);
    EXPECT_EQ(markers, (std::vector<int>{0, 1, 2}));
    EXPECT_NEAR(biggest, 1.2f, 0.01f) << "matching symbols pulse up to 1.2";
    EXPECT_EQ(g.winHighlight.points.size(), 0u);
    EXPECT_FLOAT_EQ(g.Reels[0]->Symbols[1].go->transform().localScale().x, 1.f);
    finishSpin(g);
}

}  // namespace

namespace {

TEST_F(SlotGameTest, ReelsShowPooledCopiesOfTheirSymbols) {
    SlotGame& g = makeGame(fixtureMachine());
    g.SplashShowCallback = [&](int) { g.SplashDone(); };
    for (int spin = 0; spin < 3; ++spin) {
        ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
        finishSpin(g);
    }
    for (auto& reel : g.Reels) {
        for (const auto& place : reel->Symbols) {
            ASSERT_TRUE(place.go);
            EXPECT_TRUE(place.go->activeSelf());
            EXPECT_EQ(place.go->name(), g.Symbols[place.symbol].prfab);
            EXPECT_EQ(place.go->transform().parent(), &reel->transform());
        }
    }
    // Twenty places at most show one symbol, so the twenty copies made up front suffice.
    for (int s = 0; s < static_cast<int>(g.Symbols.size()); ++s) EXPECT_EQ(g.pool().copies(s), 20);
}

}  // namespace

namespace {

TEST_F(SlotGameTest, SimulationFillsTheStatisticsRowsWithoutTouchingTheGold) {
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[A].frequency.fill(1);
    SlotGame& g = makeGame(m);
    g.SimulationCount = 100;
    const float gold = g.Gold;
    auto report = g.Simulation();
    EXPECT_EQ(report.spins, 100);
    ASSERT_EQ(g.resultTest.TestSymbols.size(), m.Symbols.size());
    EXPECT_EQ(g.resultTest.TestSymbols[A].Hit, 300);  // all three lines, every spin
    EXPECT_FLOAT_EQ(g.resultTest.TestLines[1].WinGold, 100 * 100.f);
    EXPECT_FLOAT_EQ(g.Gold, gold);
}

}  // namespace

namespace {

TEST_F(SlotGameTest, AFullColumnWildWithoutItsPictureIsLoggedAndShowsNoColumn) {
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[A].frequency.fill(1);
    m.Symbols[A].frequency[1] = 0;
    m.Symbols[FC].frequency[1] = 1;
    m.Symbols[FC].prfab.clear();
    SlotGame& g = makeGame(m);
    g.SplashShowCallback = [&](int) { g.SplashDone(); };
    ASSERT_EQ(g.Spin(), SlotReturnCode::Success);
    finishSpin(g);
    EXPECT_TRUE(world.log().contains("No Wild-FullColumn found!!!"));
    EXPECT_FALSE(g.Reels[1]->SymbolFC);
    EXPECT_EQ(g.gameResult.Wins.size(), 1u) << "the column still counts as wild";
}

}  // namespace
