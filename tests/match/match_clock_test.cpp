// The match clock and rounds: the clock text, the summary's figures, one clock on clients
// with different frame lengths, the start countdown (and the master leaving during it),
// late joiners, the room closing near the end, the round's end in one match and in rounds,
// a stale reference, and clock writes and calls from a client that is not the master.
#include <gtest/gtest.h>

#include <cmath>

#include "core/kx_extensions.h"
#include "core/properties_keys.h"
#include "match/clock_text.h"
#include "match/kx_game_finish.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_round_finish_ui.h"
#include "match/match_probe.h"
#include "platform/net/views/network_view.h"
#include "tests/match/match_fixture.h"

using namespace match_test;

namespace {

// Fractions are dropped, so 59.99 stays at 00:59. Minutes run past an hour: 7265 = 121 * 60 + 5
// gives 121:05. Negative time reads as 00:00.
TEST(ClockText, WholeMinutesAndSecondsFlooredWithoutWrapping) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{119.7, "01:59"},  {59.99, "00:59"},   {60.0, "01:00"}, {0.4, "00:00"},
                 {3600.5, "60:00"}, {7265.0, "121:05"}, {-3.0, "00:00"}};
    for (const Case& c : cases) EXPECT_EQ(match::ClockText(c.seconds), c.text) << c.seconds;
}

TEST(MatchSummary, KdrAndCoins) {
    // With no deaths the result is the kills, and with no kills, or fewer than zero, it is minus
    // the deaths. Otherwise it is a whole-number division: 7 / 2 gives 3.
    struct Kdr {
        int kills, deaths, kdr;
    } kdrs[] = {{0, 3, -3}, {5, 0, 5}, {7, 2, 3}, {0, 0, 0}, {-1, 2, -2}};
    for (const Kdr& c : kdrs)
        EXPECT_EQ(kx_GameFinish::KDR(c.kills, c.deaths), c.kdr) << c.kills << "/" << c.deaths;
    // Coins are whole multiples of the value, 2500 / 1000 giving 2, but a total must exceed the
    // value to pay, so 1000 / 1000 gives 0. A value of zero or a negative total also gives 0.
    struct Coins {
        int total, value, coins;
    } coins[] = {{1000, 1000, 0}, {2500, 1000, 2}, {999, 1000, 0}, {5000, 0, 0}, {-50, 10, 0}};
    for (const Coins& c : coins) EXPECT_EQ(kx_GameFinish::CoinsFor(c.total, c.value), c.coins);
}

// Unlike a fixture that opens its room in SetUp, this one leaves StartRoom to each test, because
// the configuration, frame lengths and room properties differ and have to be set first.
class ClockRoom : public MatchRoomTest {
  protected:
    kx_MatchTimeManager& clock(std::size_t i) {
        return *peer(i).in([] { return kx_MatchTimeManager::Instance(); });
    }
    // size() is read on each call, so a client that joined later is counted too.
    bool allInitialized() {
        for (std::size_t i = 0; i < size(); ++i)
            if (!clock(i).Initialized) return false;
        return true;
    }
    // Replaces the whole configure function, so a test that needs other settings as well must put
    // them in a single lambda of its own.
    void noCountdown() {
        configure = [](kx_GameData& d) { d.useCountDownOnStart = false; };
    }
};

TEST_F(ClockRoom, ClientsWithDifferentFrameLengthsShowOneClock) {
    noCountdown();
    frameMsPerPeer = {16, 48, 32};
    StartRoom({"Ann", "Bob", "Cid"}, MatchRoomProps("TDM", 3, 120));
    ASSERT_TRUE(Until([&] { return allInitialized(); }));
    EXPECT_EQ(peer(0).manager().GameMatchState, MatchState::Playing);
    for (int sample = 0; sample < 5; ++sample) {
        StepSeconds(1.3f);
        while (peer(0).world().time().frameCount % 3 != 0) Step();  // every peer just stepped
        const float t = clock(0).CurrentTime;
        EXPECT_GT(t, 100.0f);
        // Each client estimates the server clock from its pings: a few milliseconds apart.
        const bool nearBoundary = t - std::floor(t) < 0.1f || std::ceil(t) - t < 0.1f;
        for (std::size_t i = 1; i < size(); ++i) {
            // The tolerance is a little more than the longest frame, 48 ms, as a client's clock
            // may be a frame old.
            EXPECT_NEAR(clock(i).CurrentTime, t, 0.06f) << peer(i).nick();
            // The text drops fractions, so clocks at 60.02 and 59.98 read 01:00 and 00:59 though
            // only 0.04 apart. Texts are compared only when t is at least 0.1 from a whole second,
            // more than the 0.06 allowed above.
            if (!nearBoundary) {
                EXPECT_EQ(clock(i).TimeText(), clock(0).TimeText());
            }
        }
    }
}

TEST_F(ClockRoom, StartCountdownRunsSixToZeroThenTheRoundStarts) {
    configure = [](kx_GameData& d) {
        d.useCountDownOnStart = true;
        d.CountDownTime = 7;
    };
    StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM", 3, 120));
    // Filled by the condition below, which runs again and again while waiting. A number is added
    // only when it differs from the last, so each appears once however many frames it stays.
    std::vector<int> seen;
    ASSERT_TRUE(Until(
        [&] {
            // Watched on Bob's client, which is not the master, so the numbers have come over the
            // network.
            const int shown = clock(1).CountdownShown();
            if (shown > 0 && (seen.empty() || seen.back() != shown)) seen.push_back(shown);
            return clock(1).Initialized;
        },
        12.0f));
    EXPECT_EQ(seen, (std::vector<int>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(clock(1).m_timeState, RoomTimeState::Started);
    ASSERT_TRUE(Until([&] { return peer(1).manager().GameMatchState == MatchState::Playing; }));
    // The round's 120 seconds start when the countdown ends; the seven seconds before it are not
    // taken off.
    EXPECT_NEAR(clock(1).CurrentTime, 120.0f, 0.5f);
}

TEST_F(ClockRoom, ANewMasterRestartsAnUnfinishedCountdown) {
    // A countdown of 5 shows 4 first, just as 7 shows 6 in the test above.
    configure = [](kx_GameData& d) { d.CountDownTime = 5; };
    StartRoom({"Ann", "Bob", "Cid"}, MatchRoomProps("TDM", 3, 120));
    // Waiting for 3 matters: a countdown that went on would show 2 next, so seeing 4 again proves
    // a restart.
    ASSERT_TRUE(Until([&] { return clock(1).CountdownShown() == 3; }));
    peer(0).client().leaveRoom();
    ASSERT_TRUE(Until([&] { return peer(1).client().isMasterClient(); }));
    ASSERT_TRUE(Until([&] { return clock(2).CountdownShown() == 4; }, 3.0f))
        << "counting again from the start";
    ASSERT_TRUE(Until([&] { return clock(1).Initialized && clock(2).Initialized; }, 8.0f));
    EXPECT_EQ(clock(2).m_timeState, RoomTimeState::Started);
    EXPECT_NEAR(clock(1).CurrentTime, clock(2).CurrentTime, 0.06f);
}

TEST_F(ClockRoom, ALateJoinerGetsTheStateAndTheRunningClock) {
    noCountdown();
    StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM", 3, 120));
    ASSERT_TRUE(Until([&] { return allInitialized(); }));
    // Long enough that a clock started afresh for the newcomer, at 120, could not pass for the
    // running one, at about 100.
    StepSeconds(20);
    Peer& cid = Join("Cid");
    ASSERT_TRUE(Until([&] { return clock(2).Initialized; }));
    EXPECT_EQ(cid.manager().GameMatchState, MatchState::Playing);
    Step(3);
    EXPECT_NEAR(clock(2).CurrentTime, clock(0).CurrentTime, 0.06f);
    EXPECT_NEAR(clock(2).CurrentTime, 100.0f, 1.0f);
}

TEST_F(ClockRoom, TheRoomClosesOnceAt30SecondsAndTheMatchEndsWithTheSummary) {
    noCountdown();
    StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM", 3, 40, RoundStyle::OneMacht));
    ASSERT_TRUE(Until([&] { return allInitialized(); }));
    // Stops just above the 30-second mark, where the room must still be open. The next wait gives
    // it two seconds to close, seen from the client that is not the master.
    ASSERT_TRUE(Until([&] { return clock(0).CurrentTime < 31.0f; }, 15.0f));
    EXPECT_TRUE(peer(0).client().room()->isOpen);
    ASSERT_TRUE(Until([&] { return !peer(1).client().room()->isOpen; }, 2.0f));
    EXPECT_TRUE(clock(1).roomClose);

    ASSERT_TRUE(Until([&] { return clock(0).isFinish && clock(1).isFinish; }, 35.0f));
    EXPECT_TRUE(peer(1).manager().GameFinish);
    ASSERT_TRUE(Until([&] { return peer(1).manager().GameMatchState == MatchState::Finishing; }));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(peer(i).in([] {
            // The round-end panel may have been up already or be gone again, so one recorded
            // RoundEnd counts as well.
            return kx_RoundFinishUI::Instance()->isShown() ||
                   match::MatchProbe::Current().count(match::ProbeKind::RoundEnd) == 1;
        }));
    ASSERT_TRUE(Until(
        [&] { return peer(1).in([] { return kx_GameFinish::Instance()->isShown(); }); }, 11.0f))
        << "after the ten-second countdown";
    // The summary is shown while still in the room; leaving comes later.
    EXPECT_TRUE(peer(1).client().inRoom());
    ASSERT_TRUE(Until([&] { return !peer(1).client().inRoom(); }, 61.0f))
        << "back to the lobby a minute later";
}

TEST_F(ClockRoom, RoundsStartANewPlayingRoundAndTheOldReferenceDoesNotEndIt) {
    noCountdown();
    // Cid's long frames make that client the likeliest to act late, when the new round's start
    // replaces the old one.
    frameMsPerPeer = {16, 16, 48};
    StartRoom({"Ann", "Bob", "Cid"}, MatchRoomProps("TDM", 3, 20, RoundStyle::Rounds));
    ASSERT_TRUE(Until([&] { return allInitialized(); }));
    ASSERT_TRUE(Until([&] { return clock(0).isFinish; }, 25.0f));
    ASSERT_TRUE(Until([&] { return peer(2).manager().GameMatchState == MatchState::Finishing; }));
    // The next round after the ten-second countdown, open to newcomers again.
    ASSERT_TRUE(Until(
        [&] {
            for (std::size_t i = 0; i < size(); ++i)
                if (clock(i).isFinish) return false;
            return true;
        },
        12.0f));
    // Two seconds in which a client still counting from the old start would end the new round.
    StepSeconds(2);
    for (std::size_t i = 0; i < size(); ++i) {
        EXPECT_EQ(peer(i).manager().GameMatchState, MatchState::Playing) << peer(i).nick();
        EXPECT_FALSE(clock(i).isFinish) << peer(i).nick() << " did not end the new round again";
        // About 18 of the 20 seconds are left after the wait.
        EXPECT_GT(clock(i).CurrentTime, 15.0f) << peer(i).nick();
        // One RoundEnd for the first round; a second would mean that the new round had been ended
        // as well.
        EXPECT_EQ(peer(i).in([] {
            return match::MatchProbe::Current().count(match::ProbeKind::RoundEnd);
        }),
                  1u);
    }
    EXPECT_TRUE(peer(0).client().room()->isOpen);
}

TEST_F(ClockRoom, AStaleReferenceInTheFirstSecondsIsReplacedNotEnded) {
    noCountdown();
    // A room whose clock started long ago, as a room left from an earlier scene.
    net::NetTable props = MatchRoomProps("TDM", 3, 60);
    // The start lies at almost zero on the server clock, so a 60-second round is over before
    // anyone enters the map 70 seconds later.
    props["RoomTime"] = 0.001f;
    props["rTs"] = static_cast<int>(RoomTimeState::Started);
    // The last argument keeps the clients out of the map, so that EnterMap can be called once the
    // old start has run out.
    StartRoom({"Ann", "Bob"}, props, false);
    StepSeconds(70);
    peer(0).EnterMap();
    peer(1).EnterMap();
    ASSERT_TRUE(Until([&] { return allInitialized(); }));
    StepSeconds(3);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(clock(i).isFinish);
        // 60 - 3 = 57: the clock counts from a new start made on entering. Kept, the old start
        // would have left less than nothing.
        EXPECT_NEAR(clock(i).CurrentTime, 57.0f, 1.5f) << peer(i).nick();
    }
}

TEST_F(ClockRoom, ClockWritesAndCallsFromAClientThatIsNotTheMasterAreIgnored) {
    noCountdown();
    StartRoom({"Ann", "Bob", "Cid"}, MatchRoomProps("TDM", 3, 120));
    ASSERT_TRUE(Until([&] { return allInitialized(); }));
    // Read before the forged values are sent, so the check below can tell a clock that merely ran
    // on for a second from one that was moved.
    const float before = clock(2).CurrentTime;
    peer(1).client().setRoomProperties({{"RoomTime", 0.5f}, {"rTs", 2}});
    // Sent from Bob's context, so the calls carry his actor number, 2, which the warnings on Cid's
    // client name.
    peer(1).in([&] {
        auto* v = clock(1).gameObject().GetComponent<net::NetworkView>();
        v->RPC("RpcCountDown", net::RpcTarget::Others, 0);
        v->RPC("RpcStartTime", net::RpcTarget::Others, 3);
    });
    StepSeconds(1);
    EXPECT_NEAR(clock(2).CurrentTime, before - 1.0f, 0.1f) << "the forged start is not taken";
    EXPECT_EQ(clock(2).m_timeState, RoomTimeState::Started);
    EXPECT_FALSE(clock(2).isFinish);
    EXPECT_TRUE(peer(2).logged("Ignored a change of the match clock from actor 2"));
    EXPECT_TRUE(peer(2).logged("Ignored \"RpcCountDown\" from actor 2"));
    EXPECT_TRUE(peer(2).logged("Ignored \"RpcStartTime\" from actor 2"));
}

}  // namespace

namespace {

TEST_F(ClockRoom, ARoomPropertyOfTheWrongTypeTakesItsDefaultWithAWarning) {
    noCountdown();
    net::NetTable props = MatchRoomProps("TDM", 3, 120);
    // A text where the round's length is expected as an integer.
    props["rTr"] = "two minutes";
    StartRoom({"Ann", "Bob"}, props);
    ASSERT_TRUE(Until([&] { return allInitialized(); }));
    EXPECT_TRUE(peer(1).logged("Room property \"rTr\" is a string, not an integer"));
    // Read from the mode's own table, so the test holds if the time options change.
    const int first =
        peer(1).in([] { return kx_Extensions::GetModeInfo(GameMode::TDM)->timeLimits[0]; });
    EXPECT_EQ(clock(1).RoundDuration, first) << "the mode's first time option";
    // The clock really runs on the default, not just the stored duration.
    EXPECT_GT(clock(1).CurrentTime, first - 5.0f);
}

}  // namespace
