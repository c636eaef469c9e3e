// The bot manager on one world: slot tables by room size and mode, a bot's slot, the best
// bot, and every change of "SyncBotStat" and "SyncAllBotsStats" as another client may send
// it, malformed parts and all.
#include <gtest/gtest.h>

#include "bots/kx_ai_mananger.h"
#include "core/kx_game_data.h"
#include "platform/net/client_types.h"
#include "tests/bots/bot_fixture.h"

namespace bots_test {
namespace {

// Drives one bot manager directly, without a room, and checks its slot tables and bot statistics.
// Tests size the tables through teams(), seed records by hand, then call the sync methods as if a
// message had arrived. SyncBotStat makes one change chosen by its command number, while
// SyncAllBotsStats replaces a whole table from text. Input that does not fit must leave the tables
// as they were.
class Manager : public BotWorld {
  protected:
    // Mode and slot count are set before SetUpSlots because the table sizes come from them.
    kx_AIMananger& teams(int slots, GameMode mode = GameMode::TDM) {
        kx_AIMananger& m = manager();
        m.mGameMode = mode;
        m.GameModeDownloaded = true;
        m.NumberOfBots = slots;
        m.SetUpSlots(false);
        return m;
    }
    net::MessageInfo fromHere;  // no room: the call ran on this client only
};

// Team deathmatch halves the room with integer division, so 7 gives 3 and 3 with one place unused,
// and 1 gives no slots. The other two modes put every slot in the first table, and their empty
// slots are counted under Team::All.
TEST_F(Manager, SlotsByRoomSizeAndMode) {
    struct Case {
        GameMode mode;
        int max;
        std::size_t team1, team2;
    };
    for (const Case& c :
         {Case{GameMode::TDM, 8, 4, 4}, Case{GameMode::TDM, 7, 3, 3}, Case{GameMode::TDM, 1, 0, 0},
          Case{GameMode::FFA, 6, 6, 0}, Case{GameMode::GR, 5, 5, 0}}) {
        SCOPED_TRACE(std::string(enumName(c.mode)) + " " + std::to_string(c.max));
        kx_AIMananger& m = teams(c.max, c.mode);
        EXPECT_EQ(m.Team1PlayersSlots.size(), c.team1);
        EXPECT_EQ(m.Team2PlayersSlots.size(), c.team2);
        EXPECT_EQ(m.EmptySlotsCount(c.mode == GameMode::TDM ? Team::Team1 : Team::All),
                  static_cast<int>(c.team1));
    }
}

// A slot is a player name and a bot name, and it is free only when both are empty. The bot first
// takes index 1, is then found there by name, and is refused once players hold both slots.
TEST_F(Manager, ABotKeepsItsSlotTakesAFreeOneOrHasNone) {
    kx_AIMananger& m = teams(4);
    kx_AIShooterAgent& b = bot(Team::Team2, {0, 0, 0});
    m.Team2PlayersSlots = {{"Ann", ""}, {"", ""}};
    EXPECT_TRUE(m.VerifyTeamAffiliation(&b, Team::Team2));
    EXPECT_EQ(m.Team2PlayersSlots[1].Bot, b.AIName());
    EXPECT_TRUE(m.VerifyTeamAffiliation(&b, Team::Team2));  // its own slot still
    m.Team2PlayersSlots = {{"Ann", ""}, {"Ben", ""}};
    EXPECT_FALSE(m.VerifyTeamAffiliation(&b, Team::Team2));
    EXPECT_FALSE(m.hasSpaceInTeamForBot(Team::Team2));
    EXPECT_FALSE(m.hasSpaceInTeam(Team::Team2));
}

// An empty list yields a record named "None" rather than a failure. B and C tie on 5 kills, and
// the earlier entry wins.
TEST_F(Manager, TheBestBotIsTheFirstWithTheMostKills) {
    kx_AIMananger& m = manager();
    EXPECT_EQ(m.GetBotWithMoreKills().Name, "None");
    m.BotsStatistics = {{"BOT A", 2, 0, 100, Team::All, 1},
                        {"BOT B", 5, 0, 250, Team::All, 2},
                        {"BOT C", 5, 1, 250, Team::All, 3}};
    EXPECT_EQ(m.GetBotWithMoreKills().Name, "BOT B");
}

TEST_F(Manager, EachChangeOfAStatOrSlotAsTheMasterSendsIt) {
    kx_AIMananger& m = teams(4);
    m.BotsStatistics = {{"BOT A", 0, 0, 0, Team::Team1, 1001}};
    const int perKill = kx_GameData::Instance()->ScoreReward.ScorePerKill;
    m.SyncBotStat("BOT A", 0, 0, fromHere);
    m.SyncBotStat("BOT A", 0, 1, fromHere);
    m.SyncBotStat("BOT A", 1042, 3, fromHere);
    // Command 0 added a kill and its score, 1 a death, and 3 replaced the view ID with the value,
    // 1042.
    EXPECT_EQ(m.BotsStatistics[0], (BotsStats{"BOT A", 1, 1, perKill, Team::Team1, 1042}));
    // For commands 4 and 5 the value is the slot index, and the text starts with the team number.
    // Command 5 also carries a view ID and adds a fresh record for the bot.
    m.SyncBotStat("2|Ben", 1, 4, fromHere);
    EXPECT_EQ(m.Team2PlayersSlots[1], (PlayersSlots{"Ben", ""}));
    m.SyncBotStat("1|BOT Z|1077", 0, 5, fromHere);
    EXPECT_EQ(m.Team1PlayersSlots[0], (PlayersSlots{"", "BOT Z"}));
    ASSERT_EQ(m.BotsStatistics.size(), 2u);
    EXPECT_EQ(m.BotsStatistics[1], (BotsStats{"BOT Z", 0, 0, 0, Team::Team1, 1077}));
    // Command 2 removes the record and notes the name in lastLifeBots.
    m.SyncBotStat("BOT A", 0, 2, fromHere);
    ASSERT_EQ(m.BotsStatistics.size(), 1u);
    EXPECT_EQ(m.lastLifeBots, std::vector<std::string>{"BOT A"});
}

TEST_F(Manager, ChangesThatDoNotFitAreIgnored) {
    kx_AIMananger& m = teams(4);
    m.BotsStatistics = {{"BOT A", 0, 0, 0, Team::Team1, 1001}};
    // Both tables are captured as text after seeding, so a change to any compiled field shows up
    // in the comparisons below.
    const std::string statsBefore = m.GetCompiledBotsData();
    const std::string slotsBefore = m.GetCompiledSlotsData();
    struct Case {
        const char* data;
        int value;
        std::uint8_t cmd;
    };
    // Four slots give two per team, so indexes 2, -1 and 9 are out of range. The rest are unknown
    // bots, a missing view ID, a team that is not a number, and command numbers with no meaning.
    for (const Case& c : {Case{"BOT Nobody", 0, 0}, Case{"BOT Nobody", 5, 3}, Case{"2|Ben", 2, 4},
                          Case{"2|Ben", -1, 4}, Case{"1|BOT Z|77", 9, 5}, Case{"1|BOT Z", 0, 5},
                          Case{"x|Ben", 0, 4}, Case{"BOT A", 0, 6}, Case{"BOT A", 0, 255}}) {
        SCOPED_TRACE(std::string(c.data) + " cmd " + std::to_string(c.cmd));
        m.SyncBotStat(c.data, c.value, c.cmd, fromHere);
        EXPECT_EQ(m.GetCompiledBotsData(), statsBefore);
        EXPECT_EQ(m.GetCompiledSlotsData(), slotsBefore);
    }
    // Without slots set up a new bot's slot waits for the tables.
    m.NumberOfBots = 0;
    // Zero slots empties both tables, so even a well-formed new bot has nowhere to go and gets no
    // record either.
    m.SetUpSlots(false);
    m.SyncBotStat("1|BOT Z|1077", 0, 5, fromHere);
    EXPECT_TRUE(logged("Team slots has not been setup yet."));
    EXPECT_EQ(m.BotsStatistics.size(), 1u);
}

TEST_F(Manager, WholeTablesReplaceWhatThereWasAndSkipWhatDoesNotFit) {
    kx_AIMananger& m = teams(8);
    m.BotsStatistics = {{"BOT Old", 9, 9, 9, Team::Team2, 7}};
    // Records end with "|" and hold name, kills, deaths, score, team and view ID. The "x" in place
    // of kills drops BOT B alone; BOT A is kept, and BOT Old goes with the previous table.
    m.SyncAllBotsStats("BOT A,3,1,150,1,1001|BOT B,x,1,0,2,1002|", 0, fromHere);
    ASSERT_EQ(m.BotsStatistics.size(), 1u);
    EXPECT_EQ(m.BotsStatistics[0], (BotsStats{"BOT A", 3, 1, 150, Team::Team1, 1001}));
    EXPECT_TRUE(m.hasMasterInfo);
    // Type 1 carries slots as "player,bot" pieces, with "&" between the teams. Team 1 sends two
    // pieces for its four slots, and team 2 sends five, the last of which is skipped.
    m.SyncAllBotsStats("Ann,|,BOT A|&,BOT B|Ben,|,|,|,|", 1, fromHere);
    EXPECT_EQ(m.Team1PlayersSlots[0].Player, "Ann");
    EXPECT_EQ(m.Team1PlayersSlots[1].Bot, "BOT A");
    EXPECT_EQ(m.Team2PlayersSlots[1].Player, "Ben");
    EXPECT_EQ(m.Team2PlayersSlots.size(), 4u);  // the fifth piece had no slot
    // An unknown type leaves the statistics alone.
    m.SyncAllBotsStats("whatever", 7, fromHere);
    EXPECT_EQ(m.BotsStatistics.size(), 1u);
}

}  // namespace
}  // namespace bots_test
