// The bots of one room against korvo-roomd over ENet on 127.0.0.1, in real time: every slot
// filled with equal tables, a kill counted once, and the master's take-over.
#include <gtest/gtest.h>

#include "tests/bots/bot_room.h"
#include "tests/room/roomd_process.h"

namespace bots_test {
namespace {

TEST_F(BotRoom, OverRoomdSlotsFillAKillCountsOnceAndTheNextMasterTakesOver) {
    roomtest::RoomdProcess daemon{{"--quiet"}};
    ASSERT_TRUE(daemon.waitReady());
    RoomConfig config;
    config.server = daemon.address();
    ThreePlayers(config);
    EXPECT_EQ(manager("Ann")->BotsStatistics.size(), 5u);
    StepFor(1.0f);
    EXPECT_LT(WorstCopy("Ben"), 0.5f);

    const std::string x = AnyBotOf(Team::Team2);
    PlayerHitsBot("Cid", x, 150);
    ASSERT_TRUE(Until([&] { return !AliveAnywhere(x) && Kills("Cid") == 1; }, 5.0f));
    ASSERT_TRUE(Until([&] { return TablesAgree(); }, 3.0f)) << TablesAgree().message();
    for (const std::string& nick : InRoom()) EXPECT_EQ(Deaths(nick, x), 1) << nick;

    Leave("Ann");
    ASSERT_TRUE(Until([&] { return master() == "Ben"; }, 5.0f));
    ASSERT_TRUE(Until([&] { return TablesAgree() && EmptySlots() == 0; }, 5.0f))
        << TablesAgree().message();
    ASSERT_TRUE(Until([&] { return bot("Ben", x) && bot("Cid", x); }, 8.0f)) << x << " is back";
    EXPECT_TRUE(TablesAgree());
}

}  // namespace
}  // namespace bots_test
