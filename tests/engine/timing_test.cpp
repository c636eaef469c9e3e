// Time scale, fixed steps, timed calls and routines on the simulated clock; the calendar.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/behaviour.h"
#include "platform/engine/calendar.h"
#include "platform/engine/world.h"

using namespace engine;

namespace {

struct Probe : Behaviour {
    int fixed = 0;
    int calls = 0;
    std::vector<std::string> steps;
    void FixedUpdate() override { ++fixed; }
};

struct TimingTest : ::testing::Test {
    World world{WorldOptions::ForTest("timing")};
    World::Scope scope{world};
    // Create takes no world here and uses the one in scope, so this member has to be declared
    // after scope.
    Probe& probe = GameObject::Create("probe").AddComponent<Probe>();
};

TEST_F(TimingTest, FixedStepRunsFiftyTimesPerSecondWhateverTheFrameRate) {
    world.stepFor(1.0f);
    // One second at 0.02 s a step gives 50. The tolerance of one allows for rounding where the
    // last step meets the end of the second.
    EXPECT_NEAR(probe.fixed, 50, 1);
}

TEST_F(TimingTest, TimeScaleZeroStopsGameTimeButNotUnscaledTime) {
    world.stepFor(0.5f);
    Time::setTimeScale(0.0f);
    float before = Time::time();
    world.stepFor(1.0f);
    EXPECT_FLOAT_EQ(Time::time(), before);
    // 0.5 s before the change and 1.0 s after it make 1.5 s. The tolerance is a little more than
    // one frame of 1/60 s.
    EXPECT_NEAR(Time::unscaledTime(), 1.5f, 0.02f);
    EXPECT_EQ(Time::deltaTime(), 0.0f);
}

TEST_F(TimingTest, InvokeFiresOnceAfterDelayAndRepeatingKeepsItsRate) {
    // Due at 0.5 s: not yet made at 0.45 s, made by 0.55 s, and not made again by 1.55 s.
    probe.Invoke(
        "once", [&] { ++probe.calls; }, 0.5f);
    int repeats = 0;
    probe.InvokeRepeating(
        "tick", [&] { ++repeats; }, 0.1f, 0.25f);
    world.stepFor(0.45f);
    EXPECT_EQ(probe.calls, 0);
    world.stepFor(0.1f);
    EXPECT_EQ(probe.calls, 1);
    world.stepFor(1.0f);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.IsInvoking("tick"));
    EXPECT_FALSE(probe.IsInvoking("once"));
    // 0.1, 0.35, 0.6, 0.85, 1.1, 1.35 within 1.55 s
    EXPECT_EQ(repeats, 6);
}

TEST_F(TimingTest, DisablingTheOwnerCancelsItsTimedCalls) {
    probe.Invoke(
        "once", [&] { ++probe.calls; }, 0.2f);
    probe.setEnabled(false);
    world.stepFor(1.0f);
    EXPECT_EQ(probe.calls, 0);
    // The call is dropped, not put on hold: nothing is pending any more under any name.
    EXPECT_FALSE(probe.IsInvoking());
}

// Each entry in steps marks one stretch between two waits, so their number shows how far the
// routine has come. The probe is held by reference and must outlive the routine.
Routine sequence(Probe& p) {
    p.steps.push_back("begin");
    co_await NextFrame{};
    p.steps.push_back("next");
    co_await WaitForSeconds{1.0f};
    p.steps.push_back("waited");
}

TEST_F(TimingTest, RoutineRunsToFirstWaitAtOnceThenOncePerFrame) {
    probe.StartCoroutine(sequence(probe));
    EXPECT_EQ(probe.steps, (std::vector<std::string>{"begin"}));
    world.step();
    EXPECT_EQ(probe.steps.size(), 2u);
    // The one-second wait starts when "next" is noted. 0.9 s is not enough, and the further 0.2 s
    // makes 1.1 s.
    world.stepFor(0.9f);
    EXPECT_EQ(probe.steps.size(), 2u);
    world.stepFor(0.2f);
    EXPECT_EQ(probe.steps.back(), "waited");
}

Routine inner(Probe& p) {
    co_await WaitForSeconds{0.5f};
    p.steps.push_back("inner");
}
Routine outer(Probe& p) {
    // Awaiting a routine runs it as a child and holds this one until it has finished, so "outer"
    // can only follow "inner".
    co_await inner(p);
    p.steps.push_back("outer");
}

TEST_F(TimingTest, NestedRoutineResumesItsParentWhenDone) {
    probe.StartCoroutine(outer(probe));
    world.stepFor(0.6f);
    EXPECT_EQ(probe.steps, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(TimingTest, RealtimeWaitIgnoresTimeScaleAndGameWaitHonoursIt) {
    bool real = false, game = false;
    // The flag is a parameter and not a capture. A coroutine keeps its parameters in its own
    // frame, while captures live in the lambda object and are lost if that goes first. The
    // variable referred to must still outlive the routine.
    auto r = [](bool& flag) -> Routine {
        co_await WaitForSecondsRealtime{0.5f};
        flag = true;
    };
    auto g = [](bool& flag) -> Routine {
        co_await WaitForSeconds{0.5f};
        flag = true;
    };
    probe.StartCoroutine(r(real));
    probe.StartCoroutine(g(game));
    Time::setTimeScale(0.0f);
    world.stepFor(1.0f);
    EXPECT_TRUE(real);
    EXPECT_FALSE(game);
}

TEST_F(TimingTest, RoutinesStopWithDeactivationAndStopCoroutine) {
    int ticks = 0;
    auto loop = [](int& n) -> Routine {
        while (true) {
            ++n;
            co_await NextFrame{};
        }
    };
    RoutineId id = probe.StartCoroutine(loop(ticks));
    world.stepFrames(3);
    // One count comes from StartCoroutine, which runs to the first wait, and three from the
    // frames.
    EXPECT_EQ(ticks, 4);
    probe.StopCoroutine(id);
    world.stepFrames(3);
    EXPECT_EQ(ticks, 4);
    probe.StartCoroutine(loop(ticks));
    probe.gameObject().SetActive(false);
    world.stepFrames(3);
    // Starting the loop again adds one at once. The object is then switched off, and the three
    // frames add nothing.
    EXPECT_EQ(ticks, 5);
}

TEST_F(TimingTest, RoutineMayStopItselfAndWaitUntilSeesState) {
    int n = 0;
    bool go = false;
    auto selfStop = [](Probe& p, int& count) -> Routine {
        ++count;
        // Called from inside the routine it stops. The code runs on to its next wait and is not
        // resumed after it.
        p.StopAllCoroutines();
        co_await NextFrame{};
        ++count;  // never reached
    };
    auto waiter = [](bool& flag, int& count) -> Routine {
        co_await WaitUntil{[&flag] { return flag; }};
        count += 10;
    };
    probe.StartCoroutine(selfStop(probe, n));
    world.stepFrames(2);
    EXPECT_EQ(n, 1);
    probe.StartCoroutine(waiter(go, n));
    // The condition is false in both frames, so the count stays 1. Once go is true, a single step
    // lets the waiter add its 10, which makes 11.
    world.stepFrames(2);
    EXPECT_EQ(n, 1);
    go = true;
    world.step();
    EXPECT_EQ(n, 11);
}

}  // namespace

// Each world's calendar: a simulated one starts where it is told and moves with the
// world's unscaled time only (not with the time scale, not with another world); a
// wall-clock world reads the system's.
TEST(CalendarTest, SimulatedCalendarMovesWithItsOwnWorldOnly) {
    WorldOptions o = WorldOptions::ForTest("calendar");
    o.calendarStartUnixMs = 1'900'000'000'000;
    World a(o), b(WorldOptions::ForTest("calendar-b"));
    Calendar& ca = a.service<Calendar>();
    EXPECT_TRUE(ca.simulated());
    EXPECT_EQ(ca.unixSeconds(), 1'900'000'000);
    {
        World::Scope scope(a);
        // Stops the game time of world a before it is stepped, so any movement of its calendar
        // must come from unscaled time.
        Time::setTimeScale(0.0f);
        EXPECT_EQ(Calendar::Current(), &ca);
    }
    const std::int64_t bBefore = b.service<Calendar>().unixMs();
    a.stepFor(90.0f);
    // 90 s are 90,000 ms. The 20 ms allowed are a little more than one frame.
    EXPECT_NEAR(static_cast<double>(ca.unixMs() - 1'900'000'000'000), 90'000.0, 20.0);
    EXPECT_EQ(b.service<Calendar>().unixMs(), bBefore) << "another world's calendar stood still";
    ca.advance(std::chrono::hours(24));
    // A day is 86,400 s, which comes on top of the 90 s already stepped, so advance adds to the
    // time run so far and does not replace it.
    EXPECT_NEAR(static_cast<double>(ca.unixSeconds()), 1'900'000'000.0 + 86'400 + 90, 1.0);
    EXPECT_GE(ca.monotonicMs(), static_cast<std::uint64_t>(ca.unixMs()));

    WorldOptions real = WorldOptions::ForTest("calendar-real");
    real.realClock = true;
    World wall(real);
    const auto system = std::chrono::system_clock::now();
    EXPECT_FALSE(wall.service<Calendar>().simulated());
    // The two clocks are read one after the other, so they are only compared to within two
    // seconds.
    EXPECT_LT(std::chrono::abs(wall.service<Calendar>().now() - system), std::chrono::seconds(2));
    // The only scope of this test ended with its block above, and stepping a world does not leave
    // it current.
    EXPECT_EQ(Calendar::Current(), nullptr) << "outside every world";
}
