// The waiting room with several worlds in one room: teams, readiness and the late joiner's
// ready list, forged events and writes, the start (once) and the move to the map keeping
// the teams, mode and settings changes, a kick, the master's hand-over and leaving. Each
// scenario runs on the loopback service and on korvo-roomd.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_ui.h"
#include "lobby/kx_waiting_room.h"
#include "lobby/kx_waiting_room_ui.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/net/client.h"
#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

// gtest prints a failing parameter through PrintTo. The name also becomes part of the test's own
// name, so it must be unique and made of letters, digits or underscores.
struct Transport {
    std::string name;
    std::function<std::unique_ptr<RoomService>()> make;
    friend void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }
};

// A new fixture is built for each test, so each has its own service and an empty p. p[0] creates
// the room and is its first master; the rest stand in the order of joining, which the expected
// rows and teams rely on.
class WaitingRoom : public ::testing::TestWithParam<Transport> {
  protected:
    Group g{GetParam().make()};
    std::vector<Player*> p;

    static constexpr const char* kRoom = "Arena";

    // Ann opens a public TDM room (8 players, 100 kills, 10 minutes, 500 ms); the others
    // join it from their lists, one after the other.
    void gather(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            p.push_back(&g.add(n));
            ASSERT_TRUE(g.signIn(*p.back(), n));
        }
        Player::RoomChoice r;
        r.name = kRoom;
        r.goal = 2;
        r.ping = 2;
        p[0]->create(r);
        ASSERT_TRUE(g.until([&] { return p[0]->inWaitingRoom(); }));
        // One at a time, because the automatic team depends on who is already in: Ann gets Team1,
        // Ben Team2, Cid Team1 on the tie and Dee Team2. Overlapping joins could mix these up.
        for (std::size_t i = 1; i < p.size(); ++i) join(*p[i]);
    }

    // who must be signed in and already in p, since agreed() looks only at p. Waiting for equal
    // rows lets the next join start from a settled room.
    void join(Player& who) {
        ASSERT_TRUE(g.until([&] { return who.lists(kRoom); })) << who.name();
        who.joinListed(kRoom);
        ASSERT_TRUE(g.until([&] { return who.inWaitingRoom() && agreed(); })) << who.name();
    }

    // Every client in the room shows the same rows.
    bool agreed() {
        // The first client's rows are the measure for the others; players outside the waiting room
        // are skipped. With nobody inside, the answer is true, so join() also checks the
        // newcomer's screen.
        std::string first;
        for (Player* q : p) {
            if (!q->inWaitingRoom()) continue;
            const std::string rows = q->waitingRows();
            if (first.empty()) first = rows;
            if (rows != first) return false;
        }
        return true;
    }

    // rows is the whole text, as in "Team1: Ann*, Cid READY | Team2: Ben", where the star marks
    // the master. Players who left are skipped, so a kicked one doesn't hold up the wait.
    bool allShow(const std::string& rows) {
        for (Player* q : p)
            if (q->inWaitingRoom() && q->waitingRows() != rows) return false;
        return true;
    }

    static std::string team(Player& q) {
        // Reads the player's own Team property, not the drawn rows, so it also works on the map. A
        // missing player or property gives an empty string, which matches no team.
        const net::Player* me = q.client().localPlayer();
        const net::NetValue* v = me ? net::find(me->customProperties, "Team") : nullptr;
        return v ? v->asString() : "";
    }
};

TEST_P(WaitingRoom, TeamsReadyMarksAndTheLateJoinersList) {
    gather({"Ann", "Ben", "Cid"});
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann*, Cid | Team2: Ben"); }))
        << p[0]->waitingRows();
    EXPECT_TRUE(p[0]->shown(path::Waiting + "Start")) << "the master starts";
    EXPECT_FALSE(p[0]->shown(path::Waiting + "Ready"));
    EXPECT_TRUE(p[1]->shown(path::Waiting + "Ready")) << "the others mark themselves ready";
    EXPECT_FALSE(p[1]->shown(path::Waiting + "Start"));

    p[1]->press(path::Waiting + "Ready");
    p[2]->press(path::Waiting + "Ready");
    EXPECT_EQ(p[1]->text(path::Waiting + "Ready"), "CANCEL");
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann*, Cid READY | Team2: Ben READY"); }));

    // A late joiner learns who is ready from the master.
    p.push_back(&g.add("Dee"));
    ASSERT_TRUE(g.signIn(*p.back(), "Dee"));
    join(*p.back());
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann*, Cid READY | Team2: Ben READY, Dee"); }))
        << p[3]->waitingRows();
    EXPECT_EQ(p[3]->text(path::Waiting + "PlayerCount"), "4 PLAYERS (8 MAX)");

    // Toggled twice: not ready on any client; a leaver leaves the ready list.
    p[1]->press(path::Waiting + "Ready");
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann*, Cid READY | Team2: Ben, Dee"); }));
    // Taken while Cid is still in the room, because the ready lists are asked about this number
    // after it has gone.
    const int cid = p[2]->client().localActor();
    p[2]->run([&] { p[2]->waiting().LeaveRoom(true); });
    ASSERT_TRUE(
        g.until([&] { return p[2]->inLobby() && allShow("Team1: Ann* | Team2: Ben, Dee"); }));
    for (Player* q : {p[0], p[1], p[3]})
        q->run([&] { EXPECT_FALSE(q->waiting().isReady(cid)) << q->name(); });
}

TEST_P(WaitingRoom, ForgedReadyTogglesListsAndStartsAreIgnored) {
    gather({"Ann", "Ben", "Cid"});
    const int ann = p[0]->client().localActor();
    const int ben = p[1]->client().localActor();
    net::RaiseEventOptions all;
    all.receivers = net::ReceiverGroup::All;
    // Cid claims Ann is ready: the toggle counts for Cid, its sender.
    p[2]->client().raiseEvent(PropertiesKeys::WaitingPlayerReadyEvent,
                              net::NetTable{{"WaitingState", 1}, {"playerID", ann}}, all);
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann*, Cid READY | Team2: Ben"); }));
    // Only the master hands out the ready list; and a broken one from it is ignored.
    p[2]->client().raiseEvent(PropertiesKeys::WaitingInitialSyncEvent,
                              net::NetTable{{"playerID", std::to_string(ben)}}, all);
    p[0]->client().raiseEvent(PropertiesKeys::WaitingInitialSyncEvent,
                              net::NetTable{{"playerID", std::string("2,x")}}, all);
    p[0]->client().raiseEvent(PropertiesKeys::WaitingInitialSyncEvent,
                              net::NetTable{{"playerID", 7}}, all);
    // The lists above fail in three ways: Cid isn't the master, x is no number, and 7 isn't text.
    // The right outcome is no change, which until() would accept at once, so a fixed half second
    // lets the events arrive first.
    g.settle(0.5f);
    EXPECT_TRUE(allShow("Team1: Ann*, Cid READY | Team2: Ben"));

    // A start from someone else is refused by the service.
    EXPECT_FALSE(p[1]->client().setRoomProperties({{"WaitingState", 1}}));
    // WaitingState 1 is what a real start leaves in the room, so Ben has tried to write the start
    // itself.
    g.settle(0.5f);
    for (Player* q : p) {
        EXPECT_TRUE(q->inWaitingRoom()) << q->name();
        EXPECT_FALSE(q->shown(path::Waiting + "LoadingMap")) << q->name();
    }
}

TEST_P(WaitingRoom, StartAppliesOnceAndEveryoneLoadsTheMapWithTheTeamChosen) {
    gather({"Ann", "Ben", "Cid", "Dee"});
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann*, Cid | Team2: Ben, Dee"); }));
    std::vector<int> loadsBefore;
    for (Player* q : p) loadsBefore.push_back(q->world().scenes().loadCount());
    p[0]->press(path::Waiting + "Start");
    p[0]->press(path::Waiting + "Start");  // a second start takes no effect
    ASSERT_TRUE(g.until([&] {
        for (Player* q : p)
            if (q->world().scenes().activeSceneName() != "Yard") return false;
        return true;
    }));
    // The wait above ends with the first load on the slowest client. Another second gives a second
    // load, had the extra press caused one, time to reach loadCount().
    g.settle(1.0f);
    const char* teams[] = {"Team1", "Team2", "Team1", "Team2"};
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i]->world().scenes().loadCount(), loadsBefore[i] + 1) << p[i]->name();
        EXPECT_EQ(team(*p[i]), teams[i]) << p[i]->name() << " keeps its team on the map";
        EXPECT_TRUE(p[i]->client().inRoom());
    }
    EXPECT_EQ(p[0]->client().room()->customProperties.at("WaitingState").asInt(), 1);

    // A joiner after the start goes straight to the map.
    Player& eve = g.add("Eve");
    // Eve isn't in p and doesn't use join(), which would wait for a waiting room she must not see.
    ASSERT_TRUE(g.signIn(eve, "Eve"));
    ASSERT_TRUE(g.until([&] { return eve.lists(kRoom); }));
    eve.joinListed(kRoom);
    bool sawWaitingScreen = false;
    ASSERT_TRUE(g.until([&] {
        // Sampled on every poll, because one look at the end would miss a screen that came up
        // briefly before the map.
        sawWaitingScreen = sawWaitingScreen || eve.shown(path::Waiting);
        return eve.world().scenes().activeSceneName() == "Yard";
    }));
    EXPECT_FALSE(sawWaitingScreen);
}

TEST_P(WaitingRoom, ModeAndSettingsChangesReachEveryClient) {
    gather({"Ann", "Ben", "Cid", "Dee"});
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann*, Cid | Team2: Ben, Dee"); }));
    Player& ann = *p[0];
    EXPECT_FALSE(p[1]->shown(path::Waiting + "Settings")) << "the settings are the master's";
    const std::string s = path::Waiting + "RoomSettings/";
    // Sizes below the four players present are not offered.
    ann.run([&] { ann.lobby().GameModes[0].maxPlayers = {8, 2, 4, 3, 16}; });
    ann.press(path::Waiting + "Settings");
    ASSERT_TRUE(ann.shown(s + "GameMode"));
    // Of 8, 2, 4, 3 and 16, the 2 and the 3 drop out with four players present. 4 stays, as a size
    // equal to the count still fits, and the mode's own order is kept, not sorted.
    EXPECT_EQ(ann.options(s + "MaxPlayers"),
              (std::vector<std::string>{"8 Players", "4 Players", "16 Players"}));
    // The mode goes first, since a change of mode also moves the time limit: further down,
    // choosing TDM alone takes it from 5:00 to 10:00. Choices are list positions; here time limit
    // 1 is 5:00 and goal 3 is 50 kills.
    ann.choose(s + "GameMode", 1);  // FFA
    ann.choose(s + "Map", 1);       // Outpost
    ann.choose(s + "TimeLimit", 1);
    ann.choose(s + "Goal", 3);
    ann.press(s + "Confirm");
    ASSERT_TRUE(g.until([&] { return allShow("All: Ann*, Ben, Cid, Dee"); }))
        << p[1]->waitingRows();
    EXPECT_EQ(p[1]->text(path::Waiting + "Players/Team1/Title"), "Solo");
    ASSERT_TRUE(g.until([&] {
        for (Player* q : p)
            if (team(*q) != "All") return false;
        return true;
    })) << "each client puts itself in All";
    for (Player* q : p) {
        EXPECT_EQ(q->text(path::Waiting + "GameMode"), "Free For All") << q->name();
        EXPECT_EQ(q->text(path::Waiting + "Time"), "5:00") << q->name();
        EXPECT_EQ(q->text(path::Waiting + "Goal"), "50 Kills") << q->name();
        EXPECT_EQ(q->text(path::Waiting + "MapName"), "Outpost") << "the map's name goes with it";
    }

    ann.press(path::Waiting + "Settings");
    ann.choose(s + "GameMode", 0);  // TDM again
    ann.press(s + "Confirm");
    ASSERT_TRUE(g.until([&] {
        // Agreement comes first, so that rows caught halfway through the change don't count. The
        // test doesn't fix who lands in which team: it asks for both groups, then for two of the
        // four in Team1.
        if (!agreed()) return false;
        const std::string rows = ann.waitingRows();
        return rows.find("Team1:") == 0 && rows.find("Team2:") != std::string::npos;
    })) << ann.waitingRows();
    int team1 = 0;
    for (Player* q : p) team1 += team(*q) == "Team1";
    EXPECT_EQ(team1, 2) << ann.waitingRows();
    for (Player* q : p) EXPECT_EQ(q->text(path::Waiting + "Time"), "10:00") << q->name();
    EXPECT_EQ(p[1]->text(path::Waiting + "Players/Team1/Title"), "Delta");
}

TEST_P(WaitingRoom, RowsOfferFriendsAndKicksAndTheNextMasterTakesOverWhenItLeaves) {
    gather({"Ann", "Ben", "Cid"});
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann*, Cid | Team2: Ben"); }));
    const std::string rows = path::Waiting + "Players/";
    // Rows share one object name, so [1] is the second WaitingPlayer in the panel: Ann is first in
    // Team1 and Cid second.
    EXPECT_TRUE(p[0]->shown(rows + "Team1/Rows/WaitingPlayer[1]/Kick")) << "Cid's row";
    EXPECT_FALSE(p[0]->shown(rows + "Team1/Rows/WaitingPlayer/Kick")) << "not the master's own";
    EXPECT_FALSE(p[1]->shown(rows + "Team1/Rows/WaitingPlayer[1]/Kick")) << "only the master's";
    // The add-friend button: another player who is not a friend yet, while there is room.
    std::vector<std::string> added;
    p[0]->run([&] {
        // The hooks stand in for a friend list. haveThisPlayerAsFriend reads added, which
        // addFriend fills, so Ben counts as a friend once his button is pressed and the button
        // goes; Cid is one from the start.
        kx_LobbyHooks& hooks = p[0]->lobby().Hooks;
        hooks.haveFriendsSlots = [] { return true; };
        hooks.haveThisPlayerAsFriend = [&](const std::string& n) {
            return n == "Cid" || std::find(added.begin(), added.end(), n) != added.end();
        };
        hooks.addFriend = [&](const std::string& n) { added.push_back(n); };
        // The rows were drawn before the hooks were set, so they are built again for the buttons
        // to appear. Inside run(), Instance() means Ann's screen and not another client's.
        kx_WaitingRoomUI::Instance()->UpdatePlayerList();
    });
    EXPECT_FALSE(p[0]->shown(rows + "Team1/Rows/WaitingPlayer/AddFriend")) << "not oneself";
    EXPECT_FALSE(p[0]->shown(rows + "Team1/Rows/WaitingPlayer[1]/AddFriend")) << "a friend";
    ASSERT_TRUE(p[0]->shown(rows + "Team2/Rows/WaitingPlayer/AddFriend"));
    p[0]->press(rows + "Team2/Rows/WaitingPlayer/AddFriend");
    EXPECT_EQ(added, (std::vector<std::string>{"Ben"}));
    EXPECT_FALSE(p[0]->shown(rows + "Team2/Rows/WaitingPlayer/AddFriend"));
    EXPECT_FALSE(p[1]->shown(rows + "Team1/Rows/WaitingPlayer/AddFriend")) << "no friend list";

    p[0]->press(rows + "Team1/Rows/WaitingPlayer[1]/Kick");
    ASSERT_TRUE(g.until([&] { return p[2]->inLobby(); }));
    EXPECT_TRUE(p[2]->shown(path::PopUps + "Kicked"));
    ASSERT_TRUE(g.until([&] { return allShow("Team1: Ann* | Team2: Ben"); }));

    p[0]->press(path::Waiting + "Leave");
    ASSERT_TRUE(p[0]->shown(path::Waiting + "LeaveConfirm"));
    p[0]->press(path::Waiting + "LeaveConfirm/Yes");
    ASSERT_TRUE(g.until([&] { return p[0]->inLobby() && p[0]->ui().coverAlpha() == 0.0f; }));
    EXPECT_FALSE(p[0]->shown(path::Waiting));
    ASSERT_TRUE(g.until([&] { return p[1]->shown(path::Waiting + "Start"); }));
    EXPECT_TRUE(p[1]->shown(path::Waiting + "Settings"));
    EXPECT_EQ(p[1]->waitingRows(), "Team1: | Team2: Ben*");
}

TEST_P(WaitingRoom, StartWaitsForTheModesRequiredPlayers) {
    gather({"Ann"});
    // The count reads "1 OF 2" while players are missing and plain "2 PLAYERS" once the required
    // number is there. The 8 is the room's size, not what the start waits for.
    EXPECT_EQ(p[0]->text(path::Waiting + "PlayerCount"), "1 OF 2 PLAYERS (8 MAX)");
    EXPECT_TRUE(p[0]->shown(path::Waiting + "RequiredPlayers"));
    EXPECT_FALSE(p[0]->usable(path::Waiting + "Start"));
    p.push_back(&g.add("Ben"));
    ASSERT_TRUE(g.signIn(*p.back(), "Ben"));
    join(*p.back());
    ASSERT_TRUE(
        g.until([&] { return p[0]->text(path::Waiting + "PlayerCount") == "2 PLAYERS (8 MAX)"; }));
    EXPECT_FALSE(p[0]->shown(path::Waiting + "RequiredPlayers"));
    p[0]->press(path::Waiting + "Start");
    ASSERT_TRUE(g.until([&] { return p[1]->world().scenes().activeSceneName() == "Yard"; }));
}

// Each test runs once per transport, with the transport's name at the end of its own. The lambdas
// put off making a service until a fixture is built, so registering the tests starts nothing.
INSTANTIATE_TEST_SUITE_P(Transports, WaitingRoom,
                         ::testing::Values(Transport{"Loopback",
                                                     [] { return MakeLoopbackService(); }},
                                           Transport{"Roomd", [] { return MakeRoomdService(); }}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lobbytest
