// The account record from both answer forms, update lists and the metadata block.
#include <gtest/gtest.h>

#include "account/login_user_info.h"
#include "account/veyra_update_fields.h"
#include "platform/engine/world.h"

namespace {

// Checks that account data survives its ways in and out: the keyed sign-in answer, the positional
// field list, the update list and the metadata JSON. The parsing tests pair a good input with a
// bad one, so that a refusal is covered as well as a result. The tests that read the log or sign
// in run inside a World of their own. The last one signs in through kx_DataBase and looks at the
// staff list in the game data.
TEST(LoginUserInfoTest, ReadsTheSignInAnswer) {
    auto pairs = LoginUserInfo::ParseSignInAnswer(
        "success\nname|alice\nnick|Ali\nid|7\nkills|3\ndeaths|2\nscore|150\ncoins|900\nplaytime|"
        "60\n"
        "friends|bob/"
        "carol\nstatus|2\nmeta|{\"rawData\":{\"WeaponsLoadouts\":\"1&2&3&4\",\"ClassKit\":2}}\n"
        "session|abc\nroomticket|xyz\n");
    ASSERT_TRUE(pairs);
    auto u = LoginUserInfo::FromKeyValues(*pairs);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->LoginName, "alice");
    EXPECT_EQ(u->NickName, "Ali");
    EXPECT_EQ(u->ID, 7);
    EXPECT_EQ(u->Score, 150);
    EXPECT_EQ(u->FriendList, (std::vector<std::string>{"bob", "carol"}));
    EXPECT_EQ(u->UserStatus, LoginUserInfo::Status::Moderator);
    EXPECT_EQ(u->metaData.rawData.WeaponsLoadouts, "1&2&3&4");
    EXPECT_EQ(u->metaData.rawData.ClassKit, 2);
    EXPECT_EQ(u->SessionToken(), "abc");
    EXPECT_EQ(u->RoomTicket(), "xyz");
    // The first line decides: without "success" there are no pairs, even though a name follows.
    EXPECT_FALSE(LoginUserInfo::ParseSignInAnswer("2\nname|x"));
}

TEST(LoginUserInfoTest, MalformedNumbersAreAnErrorOfTheAnswer) {
    std::string error;
    // "3x" starts with a digit but is no whole number. The error has to name the key, so that a
    // bad answer can be traced to its field.
    EXPECT_FALSE(LoginUserInfo::FromKeyValues({{"name", "a"}, {"kills", "3x"}}, &error));
    EXPECT_NE(error.find("kills"), std::string::npos);
    // The second form has no keys, so position alone gives the meaning: the nickname is at index
    // 2, the id at 8, the friends at 9 (empty here) and the coins at 10.
    std::vector<std::string> fields = {"0",  "bob", "Bobby", "1", "2",   "3",
                                       "40", "0",   "9",     "",  "500", "1.2.3.4"};
    auto u = LoginUserInfo::FromFields(fields);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->NickName, "Bobby");
    EXPECT_EQ(u->ID, 9);
    EXPECT_EQ(u->Coins, 500);
    EXPECT_TRUE(u->FriendList.empty());
    // Spoils only the id in a list that was just accepted, so the refusal can have no other cause.
    fields[8] = "nine";
    EXPECT_FALSE(LoginUserInfo::FromFields(fields));
}

TEST(VeyraUpdateFieldsTest, DuplicateKeyKeepsFirstValueAndSeparatorsAreRemoved) {
    engine::World world{engine::WorldOptions::ForTest("fields")};
    engine::World::Scope scope(world);
    VeyraUpdateFields f;
    f.AddField("kills", 3);
    f.AddField("kills", 9);
    f.AddField("", "x");
    f.AddField("nick", "a|b&&c");
    // Four calls leave two fields: the second "kills" and the empty key are refused, and each
    // leaves its own message in the log.
    ASSERT_EQ(f.fields().size(), 2u);
    EXPECT_EQ(f.fields()[0].Value, "3");
    EXPECT_EQ(f.fields()[1].Value, "abc");
    EXPECT_TRUE(world.log().contains("A key 'kills' already exist in this list."));
    EXPECT_TRUE(world.log().contains("The 'key' value can't be null."));
}

TEST(UserMetaDataTest, UnreadableTextGivesAnEmptyBlock) {
    EXPECT_EQ(kx_UserMetaData::FromJson("{broken").rawData.ClassKit, 0);
    kx_UserMetaData m;
    m.rawData.ClassKit = 3;
    // A round trip: what ToJson writes, FromJson must read back.
    EXPECT_EQ(kx_UserMetaData::FromJson(m.ToJson()).rawData.ClassKit, 3);
}

}  // namespace

#include "account/kx_data_base.h"
#include "core/kx_game_data.h"

namespace {
TEST(AccountSignInTest, StaffSignInJoinsTheStaffListOnce) {
    engine::World world{engine::WorldOptions::ForTest("staff")};
    engine::World::Scope scope(world);
    kx_VeyraDataBase s;
    s.BanComprobationInMid = false;
    kx_VeyraDataBase::SetInstance(s);
    kx_DataBase& db = kx_DataBase::Create(world);
    LoginUserInfo mod;
    mod.LoginName = "mia";
    mod.NickName = "Mia";
    mod.UserStatus = LoginUserInfo::Status::Moderator;
    db.OnLogin(mod);
    // The same sign-in again; it must find the existing entry instead of adding a second.
    db.OnLogin(mod);
    kx_GameData* data = kx_GameData::Instance();
    ASSERT_NE(data, nullptr);
    int entries = 0;
    // The comparison counts as 1 or 0, so the sum is the number of entries with this name.
    for (const auto& e : data->GameTeam) entries += e.UserName == "Mia";
    EXPECT_EQ(entries, 1);
    ASSERT_TRUE(data->CurrentTeamUser);
    EXPECT_EQ(data->CurrentTeamUser->m_Role, Role::Moderator);
    EXPECT_EQ(data->CurrentTeamUser->m_Color, engine::Color::blue());
}
}  // namespace
