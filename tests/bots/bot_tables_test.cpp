// The text forms of the bot manager's tables: both round trips, the documented example, and
// text from another client that does not fit.
#include "bots/bot_tables.h"

#include <gtest/gtest.h>

namespace {

using namespace bot_tables;

// Checks that the bot manager's tables survive being written as text and read back, and that bad
// text costs only the piece it stands in. The writers fill a string; the readers fill the caller's
// lists, return how many pieces they skipped and can explain each in a list of problems.
// Statistics lists are rebuilt by a read, while slot lists keep the size the caller gave them. The
// single-change messages are read into a result that is empty when the form is broken.
TEST(BotTables, StatisticsRoundTripAndTheDocumentedPiece) {
    const std::vector<BotsStats> stats = {{"BOT Aaron", 3, 2, 150, Team::Team1, 1001},
                                          {"BOT John", 0, 4, 0, Team::Team2, 2003},
                                          {"BOT Kim", 12, 0, 600, Team::All, 3001}};
    std::string text;
    WriteStats(stats, text);
    EXPECT_EQ(text, "BOT Aaron,3,2,150,1,1001|BOT John,0,4,0,2,2003|BOT Kim,12,0,600,3,3001|");
    std::vector<BotsStats> back = {{"stale", 9, 9, 9, Team::None, 9}};
    EXPECT_EQ(ReadStats(text, back), 0);
    EXPECT_EQ(back, stats);

    ReadStats("BOT A,3,1,150,1,1001|", back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], (BotsStats{"BOT A", 3, 1, 150, Team::Team1, 1001}));

    std::string empty;
    WriteStats({}, empty);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(ReadStats("", back), 0);
    EXPECT_TRUE(back.empty());
}

TEST(BotTables, StatisticsPiecesThatDoNotFitAreSkipped) {
    struct Case {
        const char* piece;
    };
    // In turn: a field missing, a field too many, a kill count that is no number, a team outside
    // the enum, an empty name, a space after a number, and a view ID too large for 32 bits.
    for (const Case& c :
         {Case{"BOT A,3,1,150,1"}, Case{"BOT A,3,1,150,1,1001,7"}, Case{"BOT A,x,1,150,1,1001"},
          Case{"BOT A,3,1,150,9,1001"}, Case{",3,1,150,1,1001"}, Case{"BOT A,3 ,1,150,1,1001"},
          Case{"BOT A,3,1,150,1,99999999999"}}) {
        SCOPED_TRACE(c.piece);
        std::vector<BotsStats> out;
        std::vector<std::string> problems;
        // The good piece comes first, so a reader that gave up on the whole text at the bad one
        // would lose it and fail the size check.
        const std::string text = std::string("BOT Good,1,2,3,2,2001|") + c.piece + "|";
        EXPECT_EQ(ReadStats(text, out, &problems), 1);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].Name, "BOT Good");
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.piece), std::string::npos) << problems[0];
    }
}

TEST(BotTables, SlotsRoundTripInBothModeKinds) {
    const std::vector<PlayersSlots> team1 = {{"Ann", ""}, {"", "BOT Aaron"}, {"", ""}};
    const std::vector<PlayersSlots> team2 = {{"", "BOT John"}, {"Ben", ""}, {"", "BOT Kim"}};
    std::string text;
    WriteSlots(team1, team2, true, text);
    EXPECT_EQ(text, "Ann,|,BOT Aaron|,|&,BOT John|Ben,|,BOT Kim|");
    // The lists are sized before reading, because a slot piece is stored by its position and does
    // not make the list grow.
    std::vector<PlayersSlots> a(3), b(3);
    EXPECT_EQ(ReadSlots(text, a, b, true), 0);
    EXPECT_EQ(a, team1);
    EXPECT_EQ(b, team2);

    // The same string is used again and must hold only the new text, so WriteSlots replaces what
    // was there. Without teams nothing follows the "&".
    WriteSlots(team1, team2, false, text);
    EXPECT_EQ(text, "Ann,|,BOT Aaron|,|&");
    std::vector<PlayersSlots> solo(3), none;
    EXPECT_EQ(ReadSlots(text, solo, none, false), 0);
    EXPECT_EQ(solo, team1);
}

TEST(BotTables, SlotPiecesPastTheListOrWithoutTwoFieldsAreSkipped) {
    std::vector<PlayersSlots> a(2), b(2);
    std::vector<std::string> problems;
    // Slot 2 of team 1 does not exist; a piece with three fields breaks the form.
    EXPECT_EQ(ReadSlots("Ann,|,BOT A|,BOT X|&Ben,|a,b,c|", a, b, true, &problems), 2);
    // The refused "a,b,c" leaves its slot as it was, so Team 2 keeps an empty second slot.
    EXPECT_EQ(a, (std::vector<PlayersSlots>{{"Ann", ""}, {"", "BOT A"}}));
    EXPECT_EQ(b, (std::vector<PlayersSlots>{{"Ben", ""}, {"", ""}}));
    EXPECT_EQ(problems.size(), 2u);

    std::vector<PlayersSlots> c(1), d(1);
    problems.clear();
    ReadSlots("no ampersand,x|", c, d, true, &problems);
    // Without "&" the whole text is read as team 1. The slot is still filled, and the missing mark
    // shows up among the problems.
    EXPECT_EQ(c[0], (PlayersSlots{"no ampersand", "x"}));
    EXPECT_FALSE(problems.empty());
}

TEST(BotTables, SingleChangesSplitWhereTheirFormSays) {
    EXPECT_EQ(WriteSlotTaken(2, "Ben"), "2|Ben");
    auto taken = ReadSlotTaken("1|Ann|with|bars");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->team, 1);
    EXPECT_EQ(taken->nickname, "Ann|with|bars");  // at the first "|" only
    // Both are refused: the first has no "|" to split at, the second no number before it.
    EXPECT_FALSE(ReadSlotTaken("Ann"));
    EXPECT_FALSE(ReadSlotTaken("x|Ann"));

    EXPECT_EQ(WriteBotJoined(1, "BOT Aaron", 1004), "1|BOT Aaron|1004");
    auto joined = ReadBotJoined("2|BOT John|2007");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->team, 2);
    EXPECT_EQ(joined->bot, "BOT John");
    EXPECT_EQ(joined->viewId, 2007);
    // Missing view ID, empty bot name, team and view ID that are no numbers, and no text at all.
    for (const char* bad : {"2|BOT John", "2||2007", "x|BOT|1", "1|BOT|x", ""})
        EXPECT_FALSE(ReadBotJoined(bad)) << bad;
}

}  // namespace
