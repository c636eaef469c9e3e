// Friends between players signed in to korvo-backend, on the in-process services and on
// korvo-roomd: adding by nickname, online state and rooms from the friend look-up, joining a
// friend's private room through the password window, a friend going away, and a guest's
// list kept on the device.
#include <gtest/gtest.h>

#include "game/social_menu_reader.h"
#include "lobby/kx_waiting_room.h"
#include "social/kx_friend_list.h"
#include "tests/social/social_fixture.h"

namespace socialtest {
namespace {

namespace sm = game::social_menu;
namespace path = lobbytest::path;
using Korvo::Runtime::FriendList::kx_FriendList;

class FriendsScenario : public ::testing::TestWithParam<Transport> {
  protected:
    void SetUp() override {
        // Login names unlike the nicknames (the backend matches nicknames in any case).
        accounts.add("alice1", "Alice");
        accounts.add("bob1", "Bob");
        accounts.add("carol1", "Carol");
        g = std::make_unique<Group>(accounts.services(GetParam()));
    }
    Player& signedIn(const std::string& login) {
        Player& p = g->add(login);
        UseBackend(p, accounts);
        EXPECT_TRUE(SignIn(*g, p, login)) << login;
        EXPECT_TRUE(ReachLobby(*g, p)) << login;
        return p;
    }
    std::vector<std::string> rows(Player& p) { return sm::FriendLines(p.world()); }
    void addFriend(Player& p, const std::string& nick) {
        if (!p.shown(sm::AddFriendName)) p.press(sm::OpenAddFriend);
        p.type(sm::AddFriendName, nick);
        p.press(sm::AddFriendButton);
    }
    kx_FriendList& friends(Player& p) {
        kx_FriendList* list = nullptr;
        p.run([&] { list = kx_FriendList::Instance(); });
        return *list;
    }

    Accounts accounts;
    std::unique_ptr<Group> g;
};

TEST_P(FriendsScenario, AFriendAddedByNicknameShowsOnlineInARoomAndGoesAway) {
    Player& alice = signedIn("alice1");
    Player& bob = signedIn("bob1");
    EXPECT_TRUE(alice.shown(sm::FriendEmpty));

    // The check is on the nickname: the login name is nobody's friend id.
    addFriend(alice, "bob1");
    ASSERT_TRUE(g->until([&] { return alice.text(sm::FriendLog) == "Player 'bob1' not exist."; }))
        << alice.text(sm::FriendLog) << "\n"
        << LogOf(alice);
    EXPECT_TRUE(rows(alice).empty());
    addFriend(alice, "Bob");
    ASSERT_TRUE(g->until([&] { return rows(alice) == std::vector<std::string>{"Bob [ONLINE]"}; }))
        << testing::PrintToString(rows(alice));
    EXPECT_FALSE(alice.shown(sm::FriendEmpty));
    EXPECT_EQ(alice.text(sm::FriendCount), "1/1");
    addFriend(alice, "Alice");
    ASSERT_TRUE(g->until([&] { return alice.text(sm::FriendLog) == "You can't add yourself."; }));

    // Bob's private room: the row offers the join, and the join asks for the password.
    Player::RoomChoice room;
    room.name = "R1";
    room.ping = 2;
    room.password = "pw42";
    bob.create(room);
    ASSERT_TRUE(g->until([&] { return bob.inWaitingRoom(); }));
    ASSERT_TRUE(g->until([&] {
        return rows(alice) == std::vector<std::string>{"Bob [ONLINE] room R1"};
    })) << testing::PrintToString(rows(alice));
    alice.press(sm::FriendRowPath(alice.world(), "Bob") + "/Join");
    ASSERT_TRUE(g->until([&] { return alice.shown(path::RoomPassword); }));
    alice.type(path::RoomPassword, "pw42");
    alice.press(path::RoomPasswordJoin);
    ASSERT_TRUE(g->until([&] { return alice.inWaitingRoom(); }));
    const int lookUpsInRoom = friends(alice).LookUps;
    g->settle(2.5f);
    EXPECT_EQ(friends(alice).LookUps, lookUpsInRoom) << "no look-ups from inside a room";

    alice.run([&] { alice.waiting().LeaveRoom(true); });
    ASSERT_TRUE(ReachLobby(*g, alice));
    // Bob quits the game: at the next answer he is offline and his room is gone.
    g->remove(bob);
    ASSERT_TRUE(g->until([&] { return rows(alice) == std::vector<std::string>{"Bob [OFFLINE]"}; }))
        << testing::PrintToString(rows(alice));

    // The list is the account's: it comes back with the next sign-in, anywhere.
    Player& again = g->add("alice-2");
    UseBackend(again, accounts);
    g->remove(alice);
    ASSERT_TRUE(SignIn(*g, again, "alice1"));
    ASSERT_TRUE(ReachLobby(*g, again));
    ASSERT_TRUE(g->until([&] { return rows(again) == std::vector<std::string>{"Bob [OFFLINE]"}; }));
}

TEST_P(FriendsScenario, AGuestsListStaysOnTheDeviceAndNobodyFindsAGuest) {
    Player& carol = signedIn("carol1");
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("korvo-social-guest-" + std::to_string(::getpid()) + "-" + TransportName(GetParam()));
    std::filesystem::remove_all(dir);
    {
        Player& dave = g->add("dave", dir);
        ASSERT_TRUE(g->signIn(dave, "Dave"));
        EXPECT_EQ(dave.client().nickname(), "Guest-Dave");
        addFriend(dave, "Carol");
        ASSERT_TRUE(
            g->until([&] { return rows(dave) == std::vector<std::string>{"Carol [ONLINE]"}; }));
        // A guest's user id is the service's "Guest-<n>": added from a waiting-room row, a
        // guest's nickname is never found by the look-up.
        carol.run([&] { kx_FriendList::Instance()->AddFriend("Guest-Dave"); });
        ASSERT_TRUE(g->until(
            [&] { return rows(carol) == std::vector<std::string>{"Guest-Dave [OFFLINE]"}; }));
        g->remove(dave);
    }
    Player& back = g->add("dave", dir);
    ASSERT_TRUE(g->signIn(back, "Dave"));
    ASSERT_TRUE(g->until([&] { return rows(back) == std::vector<std::string>{"Carol [ONLINE]"}; }))
        << testing::PrintToString(rows(back));
    g->remove(back);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Services, FriendsScenario,
                         ::testing::Values(Transport::Loopback, Transport::Roomd),
                         [](const auto& info) { return TransportName(info.param); });

}  // namespace
}  // namespace socialtest
