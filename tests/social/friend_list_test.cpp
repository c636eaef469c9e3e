// The friend list's rules on players without accounts on the in-process room service: the
// order of the add checks, the "Null" placeholder, the look-up rhythm, answers with empty
// ids, the online-first order and a friend without a room.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "game/social_menu_reader.h"
#include "platform/engine/prefs.h"
#include "platform/engine/ui/image.h"
#include "social/kx_friend_info.h"
#include "social/kx_friend_list.h"
#include "social/kx_friend_list_ui.h"
#include "tests/social/social_fixture.h"

namespace socialtest {
namespace {

namespace sm = game::social_menu;
using namespace Korvo::Runtime::FriendList;

struct FriendList : ::testing::Test {
    Accounts setup;  // installs the social scene hooks
    Group g{lobbytest::MakeLoopbackService()};
    Player* ann = nullptr;

    void SetUp() override {
        for (const char* n : {"Ann", "Ben", "Cid"}) {
            Player& p = g.add(n);
            ASSERT_TRUE(g.signIn(p, n));
        }
        ann = g.players()[0].get();
    }
    kx_FriendList& list() {
        kx_FriendList* l = nullptr;
        ann->run([&] { l = kx_FriendList::Instance(); });
        return *l;
    }
    void add(const std::string& name) {
        ann->run([&] { list().AddFriend(name); });
    }
    std::string log() { return ann->text(sm::FriendLog); }
    std::string stored() {
        std::string s;
        ann->run([&] { s = engine::PlayerPrefs::GetString("AnnLSFriendList", "<none>"); });
        return s;
    }
    std::vector<std::string> rows() { return sm::FriendLines(ann->world()); }
};

TEST_F(FriendList, AddChecksRunInOrderAndThePlaceholderComesAndGoes) {
    ann->run([&] { kx_GameData::Instance()->MaxFriendsAdded = 2; });
    add("");
    add("Ann");
    EXPECT_EQ(log(), "You can't add yourself.");
    add("a/b");
    EXPECT_EQ(log(), "Player 'a/b' not exist.");
    add("Ben");
    add("Ben");  // already in the list: nothing
    add("Cid");
    EXPECT_EQ(stored(), "Ben/Cid");
    add("Dee");
    EXPECT_EQ(log(), "Max friends reached!");
    ASSERT_TRUE(g.until([&] { return rows().size() == 2; }));

    ann->run([&] { list().RemoveFriend("Eve"); });
    EXPECT_TRUE(ann->world().log().contains("This user doesn't exist"));
    ann->run([&] { list().RemoveFriend("Ben"); });
    ann->run([&] { list().RemoveFriend("Cid"); });
    EXPECT_EQ(stored(), "Null");
    ASSERT_TRUE(g.until([&] { return ann->shown(sm::FriendEmpty); }));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(ann->text(sm::FriendCount), "0/0");
    add("Ben");
    EXPECT_EQ(stored(), "Ben");
    ASSERT_TRUE(g.until([&] { return rows() == std::vector<std::string>{"Ben [ONLINE]"}; }));
    EXPECT_FALSE(ann->shown(sm::FriendEmpty));
}

TEST_F(FriendList, AnAnswerAsksAgainOnlyAfterAChange) {
    add("Ben");
    ASSERT_TRUE(g.until([&] { return !rows().empty(); }));
    g.settle(0.1f);
    const int afterChange = list().LookUps;
    // Quiet list: one look-up per second, not one per answer.
    g.settle(3.05f);
    EXPECT_LE(list().LookUps - afterChange, 4);
    EXPECT_GE(list().LookUps - afterChange, 2);
    // Entries without a user id are dropped.
    ann->run([&] { list().OnLookUpAnswer({{"", true, false, ""}, {"Ben", true, true, "R9"}}); });
    EXPECT_EQ(list().FriendList.size(), 1u);
    EXPECT_TRUE(ann->world().log().contains("Friend look-up entry without a user id dropped"));
    EXPECT_EQ(rows(), std::vector<std::string>{"Ben [ONLINE] room R9"});
}

TEST_F(FriendList, OnlineFirstOrderAndARoomThatIsGone) {
    add("Zed");  // nobody by that name is online
    add("Cid");
    ASSERT_TRUE(g.until([&] { return rows().size() == 2; }));
    kx_FriendListUI* ui = list().FriendUI.get();
    ann->run([&] {
        ui->SetOnlineFirst(false);
        ui->UpdateFriendList(true);
    });
    EXPECT_EQ(rows(), (std::vector<std::string>{"Zed [OFFLINE]", "Cid [ONLINE]"}));
    ann->run([&] { ui->ChangeOnlineFirst(); });
    EXPECT_EQ(rows(), (std::vector<std::string>{"Cid [ONLINE]", "Zed [OFFLINE]"}));
    EXPECT_EQ(ui->ArrowImage->sprite, ui->UpArrowSprite);
    ann->run([&] { ui->ExpandView(true); });
    EXPECT_TRUE(ann->shown(sm::FriendRowPath(ann->world(), "Cid") + "/Expanded/Remove"));
    // A row whose friend is in no room: joining logs and stays in the lobby.
    ann->run([&] {
        for (auto& row : ui->cacheFriendsInfo)
            if (row->cacheInfo.userId == "Cid") row->JoinRoom();
    });
    EXPECT_TRUE(ann->world().log().contains("This room doesn't exits more"));
    EXPECT_TRUE(ann->inLobby());
}

}  // namespace
}  // namespace socialtest
