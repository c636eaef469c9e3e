// The answer readers and the input rules: shapes accepted and refused whole, and patterns
// that hold on long input.
#include <gtest/gtest.h>

#include "account/veyra_answers.h"
#include "account/veyra_input_rules.h"

namespace {

namespace A = VeyraAnswers;
namespace R = VeyraInputRules;

TEST(Answers, SignInLinesSplitAtTheFirstBarOnly) {
    // The first line must be "success". Both line endings are accepted, and the blank line and
    // "broken", which has no bar, are dropped, so two pairs remain.
    auto pairs = A::SignInPairs("success\r\nmeta|{\"a\":\"x|y\"}\r\nname|bob\n\nbroken\n");
    ASSERT_TRUE(pairs);
    EXPECT_EQ(pairs->at("meta"), "{\"a\":\"x|y\"}");
    EXPECT_EQ(pairs->at("name"), "bob");
    EXPECT_EQ(pairs->size(), 2u);
    EXPECT_FALSE(A::SignInPairs("7"));
    // One badly encoded value refuses the whole answer, not just its own line.
    EXPECT_FALSE(A::SignInPairs("success\nname|\xc0\xaf"));  // an overlong "/"
    // The session and roomticket lines go out whole, and the other lines keep their order.
    EXPECT_EQ(A::Redacted("success\nname|bob\nsession|s3cret\nroomticket|t1\nnick|Bob"),
              "success\nname|bob\nnick|Bob");
}

TEST(Answers, Utf8) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The refused cases are a sequence cut short, a surrogate, a code point above U+10FFFF and a
    // continuation byte with no lead.
    for (const Case& c :
         {Case{"plain", true}, Case{"caf\xc3\xa9", true}, Case{"\xf0\x9f\x8e\xae", true},
          Case{"\xc3", false}, Case{"\xed\xa0\x80", false}, Case{"\xf4\x90\x80\x80", false},
          Case{"\x80", false}})
        EXPECT_EQ(A::IsUtf8(c.text), c.ok) << c.text;
}

TEST(Answers, LookUpNeedsTenPartsAndWellFormedNumbers) {
    std::string why;
    // Ten parts are the minimum. Coins and the date are parts eleven and twelve, so here they read
    // as 0 and empty. Part seven, "2", gives Moderator.
    auto ten = A::Lookup("success|bob|3|1|120|1.2.3.4|2|90|Bob|7", &why);
    ASSERT_TRUE(ten) << why;
    EXPECT_EQ(ten->Coins, 0);
    EXPECT_EQ(ten->UserDate(), "");
    EXPECT_EQ(ten->UserStatus, LoginUserInfo::Status::Moderator);
    auto full = A::Lookup("success|bob|3|1|120|1.2.3.4|0|90|Bob|7|1500|2026-12-25", &why);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->Coins, 1500);
    EXPECT_EQ(full->UserDate(), "2026-12-25");
    // In turn: nine parts, a letter where a number belongs, a status of 9, and plain text instead
    // of a record.
    for (const char* bad :
         {"success|bob|3|1|120|1.2.3.4|0|90|Bob", "success|bob|x|1|120|ip|0|90|Bob|7",
          "success|bob|3|1|120|ip|9|90|Bob|7", "User not found."})
        EXPECT_FALSE(A::Lookup(bad, &why)) << bad;
    // Holds the reason from the last refusal in the loop, where the answer's own text is passed
    // on.
    EXPECT_EQ(why, "User not found.");
}

TEST(Answers, RankingLinesThatDoNotReadAreLeftOut) {
    std::vector<LoginUserInfo> rows;
    std::vector<std::string> skipped;
    // "short|line" has too few parts and Bob's line has "x" for a number. Each costs only itself,
    // so Ada and Mia still read.
    A::Ranking("Ada|Ada|5|1|1009|1\nshort|line\nBob|Bob|x|1|9|0\r\nMia|Mia|0|0|9|2\n", rows,
               &skipped);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Score, 1009);
    EXPECT_EQ(rows[1].NickName, "Mia");
    EXPECT_EQ(skipped.size(), 2u);
}

TEST(Answers, FiguresAndOwnTicketAreReadWholeOrNotAtAll) {
    std::string why;
    auto f = A::DataBaseFigures("success|3|2|1|95", &why);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->BannedPlayers, "1");
    EXPECT_EQ(f->PlayTimeMinutes, 95);
    EXPECT_FALSE(A::DataBaseFigures("success|3|2|1", &why));
    auto t = A::PlayerTicket("reply|My coins|Refunded|12", &why);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ID, 12);
    EXPECT_FALSE(A::PlayerTicket("reply|My coins|Refunded", &why));
    // Emptied first because the refusal above may have filled it. Only then does an empty reason
    // show that "empty" reports nothing.
    why.clear();
    EXPECT_FALSE(A::PlayerTicket("empty", &why));
    EXPECT_TRUE(why.empty()) << "no ticket is no fault";
}

TEST(Answers, TicketListSplitsAtDoubleAmpersands) {
    std::vector<std::string> skipped;
    auto one = A::TicketList("&&Coins|Lost & found|?|4|bob&&", &skipped);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Message, "Lost & found") << "a single & stays in the message";
    EXPECT_EQ(one[0].ID, 4);
    EXPECT_EQ(one[0].User, "bob");
    // Only T2 reads of the four pieces, yet two are counted as skipped, so one is dropped without
    // a report.
    auto mixed = A::TicketList("ab&&T|m|r|x|u&&T2|m|r|5|u&&T3|m", &skipped);
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0].Title, "T2");
    EXPECT_EQ(skipped.size(), 2u);
}

TEST(InputRules, EmailPattern) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::string longLocal(5000, 'a');
    // The domain needs a dot, and its labels may not start with a digit or hyphen, end with a
    // hyphen or double one. The 5000-character local part must be refused without exhausting the
    // matcher.
    for (const Case& c :
         {Case{"bob@example.org", true}, Case{"b.o-b+x@mail.example.org", true},
          Case{"{bob}!@a.b2", true}, Case{"bob@example", false}, Case{".bob@example.org", false},
          Case{"bo..b@example.org", false}, Case{"bob.@example.org", false},
          Case{"bob@-ex.org", false}, Case{"bob@ex-.org", false}, Case{"bob@ex--a.org", false},
          Case{"bob@1ex.org", false}, Case{"bob@@example.org", false},
          Case{"b\xc3\xa9@example.org", false}, Case{"", false},
          Case{longLocal + "@example.org", false}})
        EXPECT_EQ(R::IsEmail(c.text), c.ok) << c.text.substr(0, 40);
}

TEST(InputRules, UserNamesAndTyping) {
    EXPECT_TRUE(R::IsUserName("Ace_Of Spades9"));
    for (const char* bad : {"", "a|b", "a,b", "a/b", "<b>x</b>", "caf\xc3\xa9"})
        EXPECT_FALSE(R::IsUserName(bad)) << bad;
    EXPECT_TRUE(R::IsUserName(std::string(200000, 'a'))) << "a loop, no recursion per character";
    // The typing filter is stricter than IsUserName: it also drops the underscore, which a
    // finished name may hold.
    EXPECT_EQ(R::LoginNameTyping("b_o|b 7\xc3\xa9"), "bob 7");
}

}  // namespace
