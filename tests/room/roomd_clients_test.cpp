// The game's client API against a korvo-roomd process: what the daemon's flags and
// wiring add to the core (regions, time-outs, logs), seen by real clients on 127.0.0.1.
#include <gtest/gtest.h>

#include <thread>

#include "tests/net/test_client.h"
#include "tests/room/roomd_env.h"

namespace roomtest {
namespace {

using namespace net;
using net::test::Scenario;

// One figure feeds both the daemon's flag and the bounds the tests check, so the two cannot drift
// apart.
constexpr std::uint32_t kDaemonTimeoutMs = RoomdEnv::kTimeoutMs;

TEST(RoomdClients, ThreeClientsShareARoomAndTheMasterHandsOver) {
    // Stays null until daemonWith has supplied the environment, so use it only once the scenario
    // is built.
    RoomdEnv* env = nullptr;
    Scenario s(daemonWith({"--timeout-ms", std::to_string(kDaemonTimeoutMs)}, env));
    auto &a = s.add("Ann"), &b = s.add("Bob"), &c = s.add("Cid");
    ASSERT_TRUE(s.room("r1", a, {&b, &c}));
    ASSERT_TRUE(b->setPlayerProperties({{"Team", NetValue("Team2")}}));
    ASSERT_TRUE(a->raiseEvent(106, NetTable{{"k", NetValue("Ann")}}, {}));
    // The property change and the event are awaited together. The null check on player 2 has to
    // come first, as the lookup is repeated on every pass.
    ASSERT_TRUE(s.until([&] {
        return c->room()->player(2) && c->room()->player(2)->customProperties.count("Team") == 1 &&
               c.rec.events.size() == 1 && b.rec.events.size() == 1;
    }));
    EXPECT_EQ(c.rec.events[0].info.sender, 1);

    ASSERT_TRUE(a->leaveRoom());
    ASSERT_TRUE(s.until([&] {
        return b->isMasterClient() && c->masterClient() && c->masterClient()->actorNumber == 2;
    }));
    // Compares the whole filtered list, so a repeated notice or a master switch reported before
    // the departure fails. Ann is actor 1, and the role passes to Bob, actor 2.
    EXPECT_EQ(c.rec.only({"player left", "master switched"}),
              (std::vector<std::string>{"player left 1", "master switched 2"}));
    EXPECT_TRUE(env->daemon().waitForLine("'Ann' left room 'r1'"));
}

TEST(RoomdClients, VanishedClientIsTimedOutAfterTheDaemonsTimeout) {
    RoomdEnv* env = nullptr;
    Scenario s(daemonWith({"--timeout-ms", std::to_string(kDaemonTimeoutMs)}, env));
    auto &a = s.add("Ann"), &b = s.add("Bob");
    ASSERT_TRUE(s.room("r1", a, {&b}));
    // Taken before the link vanishes, so the measured time covers the whole silence.
    const auto vanishedAt = std::chrono::steady_clock::now();
    env->vanish(*b.link);
    ASSERT_TRUE(s.until([&] { return a->room()->playerCount() == 1; }, kDaemonTimeoutMs + 4000));
    // The lower bound tells a time-out from an immediate removal: Bob must stay listed for at
    // least half the configured time, and be gone within that time plus 4000 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - vanishedAt,
              std::chrono::milliseconds(kDaemonTimeoutMs / 2));
    EXPECT_TRUE(a.rec.saw("player left 2"));
    EXPECT_TRUE(env->daemon().waitForLine("timed out"));
}

TEST(RoomdClients, RegionsAreTheOnesTheFlagNames) {
    RoomdEnv* env = nullptr;
    Scenario s(daemonWith({"--regions", "eu,us"}, env));
    struct Case {
        const char* region;
        bool served;
    };
    // Both names in the flag are tried, the second one first, then one that is not in it.
    for (const Case& c : {Case{"us", true}, Case{"eu", true}, Case{"asia", false}}) {
        SCOPED_TRACE(c.region);
        auto& t = s.add(std::string("P-") + c.region, "1.0", c.region);
        // True even for the region that is turned down: the call only starts the attempt, and the
        // refusal arrives later as a disconnect.
        ASSERT_TRUE(t->connect());
        // Waits for either outcome, so a wrong one shows up in the checks below and not as a
        // timeout.
        ASSERT_TRUE(s.until([&] {
            return t->state() == ClientState::ConnectedToMaster || t.rec.saw("disconnected");
        }));
        EXPECT_EQ(t->isConnected(), c.served);
        if (!c.served) {
            EXPECT_EQ(t.rec.cause, DisconnectCause::Refused);
            EXPECT_NE(t.rec.causeMessage.find("served: eu, us"), std::string::npos)
                << t.rec.causeMessage;
        }
    }
}

}  // namespace
}  // namespace roomtest
