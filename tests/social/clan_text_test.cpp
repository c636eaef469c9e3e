// The clan script's answers and text forms read with their bounds checked, and the role
// rules of the member and request rows.
#include <gtest/gtest.h>

#include "platform/engine/world.h"
#include "social/clan_answers.h"
#include "social/clan_rules.h"
#include "social/kx_clan_creation.h"

namespace {

using namespace Korvo::Addon::Clan;

// Checks the functions that turn the clan script's texts into values and back, then those that
// decide row buttons and acceptable names. An answer that lacks a part or has a bad number in a
// single field gives an empty optional, while a list drops its bad entries and keeps the rest. The
// parsing tests run with a world in scope, and some of them look in its log for the entries that
// were dropped. The rule tests at the end need no world.
struct ClanText : ::testing::Test {
    engine::World world{engine::WorldOptions::ForTest("clan-text")};
    engine::World::Scope scope{world};
};

TEST_F(ClanText, MemberListsSettingsAndIdsRoundTripAndDropWhatIsNoNumber) {
    auto members = ParseMembers("7-3,,12-0,x-1,9-,4-9,5-1,");
    // Kept are 7-3, 12-0 and 5-1. The empty entry between the two commas is skipped without a
    // warning, which is why the count below is three and not four.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(MembersText(members), "7-3,12-0,5-1,");
    EXPECT_EQ(world.log().count(engine::LogLevel::Warning), 3u) << "x-1, 9- and 4-9";
    bool all = false, pub = false;
    EXPECT_TRUE(ParseSettings(SettingsText(true, false), all, pub));
    EXPECT_TRUE(all);
    EXPECT_FALSE(pub);
    // One field is too few, and in the next line a field that is not a number fails the whole
    // text.
    EXPECT_FALSE(ParseSettings("1", all, pub));
    EXPECT_FALSE(ParseSettings("a,1,", all, pub));
    EXPECT_EQ(ParseIdList("3,,x,7"), (std::vector<int>{3, 7}));
    // No comma follows the last id, unlike MembersText, which ends each entry with one.
    EXPECT_EQ(IdListText({3, 7}), "3,7");
    EXPECT_EQ(ClanMember({1, "Ann", ClanMemberRole::Officer}).GetNameWithRole(),
              "<noparse>Ann</noparse> <size=9><b>[Officer]</b></size>");
}

TEST_F(ClanText, AnswersAreReadOnlyWithTheirParts) {
    // Own clan: eight parts.
    auto own = ReadOwnClan("yes|Red|2027-01-15|7-3,8-0,|9,10|450|1,0,|We win", 3);
    ASSERT_TRUE(own);
    // The answer does not hold the id, so it comes from the argument. A search is the reverse: the
    // id is in the answer and the name is passed in.
    EXPECT_EQ(own->ID, 3);
    EXPECT_EQ(own->MembersCount(), 2);
    EXPECT_EQ(own->ClanJoinRequests, (std::vector<int>{9, 10}));
    EXPECT_EQ(own->Score, 450);
    // The first settings field is AllCanInvite and the second isPublic, so "1,0," here means a
    // private clan where all may invite, and "0,1," in the search below a public one.
    EXPECT_TRUE(own->AllCanInvite);
    EXPECT_EQ(own->Description, "We win");
    EXPECT_EQ(own->PlayerRole(7), ClanMemberRole::Leader);
    // Someone outside the clan has no role at all, which differs from having the lowest one.
    EXPECT_FALSE(own->PlayerRole(99));
    // Search: seven parts.
    auto found = ReadSearch("yes|3|2027-01-15|7-3,|450|We win|0,1,", "Red");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name, "Red");
    EXPECT_TRUE(found->isPublic);
    // Basic info: three parts.
    auto basic = ReadBasicInfo("yes|Red|7-3,");
    ASSERT_TRUE(basic);
    // The member list stays as text here; ParseMembers can read it later.
    EXPECT_EQ(basic->members, "7-3,");

    struct Short {
        const char* what;
        bool read;
    } shorts[] = {
        {"own clan, seven parts", ReadOwnClan("yes|Red|d|7-3,||450|1,0,", 3).has_value()},
        {"own clan, score not a number", ReadOwnClan("yes|Red|d|7-3,||many|1,0,|x", 3).has_value()},
        {"own clan, no yes", ReadOwnClan("Clan not found.", 3).has_value()},
        {"search, six parts", ReadSearch("yes|3|d|7-3,|450|We win", "Red").has_value()},
        {"search, id not a number", ReadSearch("yes|x|d|7-3,|450|We|0,1,", "Red").has_value()},
        {"basic info, two parts", ReadBasicInfo("yes|Red").has_value()},
        {"created without id", ReadCreated("done").has_value()},
        {"created, id not a number", ReadCreated("done|x").has_value()},
    };
    // The reads already ran while the table was built; the loop reports which of them wrongly
    // succeeded.
    for (const Short& s : shorts) EXPECT_FALSE(s.read) << s.what;
    EXPECT_EQ(ReadCreated("done|12"), 12);
}

TEST_F(ClanText, ListEntriesWithoutTheirFieldsAreLeftOut) {
    auto top = ReadTopClans("Red|450|3\nBlue|x|2\nGreen|10\nno bar here\nGold|5|1\n");
    ASSERT_TRUE(top);
    // Red and Gold remain: Blue's score is no number, Green has two fields and the fourth line has
    // one.
    ASSERT_EQ(top->size(), 2u);
    EXPECT_EQ(top->at(1).name, "Gold");
    // "empty" is a successful answer with no clans, so the optional holds a list of size zero.
    EXPECT_TRUE(ReadTopClans("empty")->empty());
    auto names = ReadMemberNames("7|Ann-x|Bob-8-9|Cid");
    // Entries are split at '-', which gives "7|Ann", "x|Bob", "8" and "9|Cid"; the second has no
    // numeric id and the third no name.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(world.log().contains("corrupted member data: x|Bob"));
    EXPECT_TRUE(world.log().contains("corrupted member data: 8"));
    auto requests = ReadRequestNames("yes|Bob,8|Cid|Dee,x|Eve,10");
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->size(), 2u);
    auto invitations = ReadInvitations("yes|Red,450,3|Blue,1|Green,x,4|Gold,5,6");
    ASSERT_TRUE(invitations);
    // Blue has too few fields and Green's score is no number. The id is the last field, hence 6
    // for Gold.
    ASSERT_EQ(invitations->size(), 2u);
    EXPECT_EQ(invitations->at(1).id, 6);
    EXPECT_FALSE(ReadInvitations("nope"));
}

// The three flags are expel, demote and promote. A role acts on lower ones, and may promote only
// while the new role stays below its own: a Commander can raise a Member to Officer but not an
// Officer to Commander. Demote needs a role above Member.
TEST(ClanRules, MemberAndRequestButtonsByRole) {
    using R = ClanMemberRole;
    struct Row {
        R self, member;
        bool isSelf;
        MemberRowButtons want;
    } rows[] = {
        {R::Member, R::Member, false, {}},
        {R::Member, R::Leader, false, {}},
        {R::Officer, R::Member, false, {true, false, false}},
        {R::Officer, R::Officer, false, {}},
        {R::Officer, R::Leader, false, {}},
        {R::Commander, R::Member, false, {true, false, true}},
        {R::Commander, R::Officer, false, {true, true, false}},
        {R::Commander, R::Commander, false, {}},
        {R::Leader, R::Member, false, {true, false, true}},
        {R::Leader, R::Officer, false, {true, true, true}},
        {R::Leader, R::Commander, false, {true, true, false}},
        {R::Leader, R::Leader, true, {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MemberButtons(r.self, r.member, r.isSelf), r.want)
            << RoleName(r.self) << " sees " << RoleName(r.member);
    EXPECT_FALSE(RequestButtons(R::Member));
    for (R r : {R::Officer, R::Commander, R::Leader}) EXPECT_TRUE(RequestButtons(r));
    EXPECT_FALSE(CanEdit(R::Officer));
    EXPECT_TRUE(CanEdit(R::Commander));
    // The flag outweighs the role in these two cases: true lets a plain Member invite, false stops
    // even a Commander.
    EXPECT_TRUE(CanInvite(R::Member, true));
    EXPECT_FALSE(CanInvite(R::Commander, false));
}

// An empty problem text means the form is accepted. Each refused row has one bad field, so the
// message shows which field was caught.
TEST(ClanCreationForm, NameAndDescriptionRules) {
    struct Case {
        const char* name;
        const char* desc;
        const char* problem;
    } cases[] = {
        {"Red Team", "We win.", ""},
        {"", "x", "One or more fields are not assigned"},
        {"Red", "", "One or more fields are not assigned"},
        {"Red-Team", "x", "Clan Name contain no allowed characters."},
        {"Red$", "x", "Clan Name contain no allowed characters."},
        {"Red", "semi;colon", "Description contain no allowed characters."},
        {"Red", "it's", "Description contain no allowed characters."},
        {"Red", "a,b", "Description contain no allowed characters."},
    };
    for (const Case& c : cases) EXPECT_EQ(ClanCreationProblem(c.name, c.desc), c.problem) << c.name;
}

}  // namespace
