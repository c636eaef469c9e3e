// The lobby over a room service, several worlds at once: the room list as another player
// reads it, joins refused and accepted (password, ping limit, a full room, by name), and
// random matchmaking. Each scenario runs on the loopback service and on korvo-roomd.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_ui.h"
#include "platform/connections/local_services.h"
#include "platform/engine/scene.h"
#include "platform/net/client.h"
#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

using Make = std::function<std::unique_ptr<RoomService>()>;

struct Transport {
    std::string name;
    Make make;
    friend void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }
};

class LobbyRooms : public ::testing::TestWithParam<Transport> {
  protected:
    Group g{GetParam().make()};

    // Ann's private TDM room on Yard: 8 players, 100 kills, 10 minutes, 200 ms.
    static Player::RoomChoice privateTdm(std::string password = "x7") {
        Player::RoomChoice r;
        r.name = "Room 4821";
        r.mode = 0;  // TDM
        r.map = 0;   // Yard
        r.size = 0;  // 8
        r.goal = 2;  // 100
        r.time = 0;  // 600 s
        r.ping = 1;  // 200 ms
        r.password = std::move(password);
        return r;
    }

    bool listed(Player& p, const std::string& room) { return p.lists(room); }
};

TEST_P(LobbyRooms, AnotherPlayerReadsTheRoomExactlyAndItsCreatorDoesNot) {
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    ASSERT_TRUE(g.signIn(ann, "Ann"));
    ASSERT_TRUE(g.signIn(ben, "Ben"));
    ann.create(privateTdm());
    ASSERT_TRUE(g.until([&] { return ann.inWaitingRoom() && listed(ben, "Room 4821"); }));
    EXPECT_EQ(
        ben.listedRooms(),
        (std::vector<std::string>{"Room 4821 | Yard | TDM | 1/8 | 100 Kills | 200 ms | private"}));
    // The password is the service's: no property carries it.
    const auto& entry = ben.client().roomList().at("Room 4821");
    EXPECT_TRUE(entry.hasPassword);
    EXPECT_EQ(entry.customProperties.at("rPsw").asString(), "*");

    // Back in the lobby Ann's own list would leave the room out; closing and hiding it
    // take it off Ben's list.
    EXPECT_TRUE(ann.listedRooms().empty());
    ASSERT_TRUE(ann.client().setRoomOpen(false));
    ASSERT_TRUE(g.until([&] { return !listed(ben, "Room 4821"); }));
    EXPECT_EQ(ben.text(path::RoomListLabel),
              "THERE ARE NOT ROOMS CREATED YET, CREATE ONE TO PLAY.");
    ASSERT_TRUE(ann.client().setRoomOpen(true));
    ASSERT_TRUE(g.until([&] { return listed(ben, "Room 4821"); }));
    ASSERT_TRUE(ann.client().setRoomVisible(false));
    ASSERT_TRUE(g.until([&] { return !listed(ben, "Room 4821"); }));
}

TEST_P(LobbyRooms, PrivateRoomWantsItsPasswordAndTheCoverComesBackOnRefusal) {
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    Player& cid = g.add("Cid");
    for (Player* p : {&ann, &ben, &cid}) ASSERT_TRUE(g.signIn(*p, p->name()));
    ann.create(privateTdm());
    ASSERT_TRUE(g.until([&] { return ann.inWaitingRoom() && listed(ben, "Room 4821"); }));

    ben.joinListed("Room 4821");
    ASSERT_TRUE(ben.shown(path::RoomPassword)) << "a private room asks for its password";
    ben.type(path::RoomPassword, "wrong");
    ben.press(path::RoomPasswordJoin);
    ASSERT_TRUE(g.until([&] { return ben.text(path::RoomPasswordLog) == "Wrong room password"; }));
    ASSERT_TRUE(g.until([&] { return ben.ui().coverAlpha() == 0.0f; })) << "the cover fades out";
    EXPECT_TRUE(ben.client().inLobby());
    EXPECT_TRUE(ben.lobby().BackgroundMusic->isPlaying());

    ben.type(path::RoomPassword, "x7");
    ben.press(path::RoomPasswordJoin);
    ASSERT_TRUE(g.until([&] { return ben.inWaitingRoom(); }));
    for (Player* p : {&ann, &ben})
        for (const auto& e : p->world().log().entries())
            EXPECT_EQ(e.text.find("x7"), std::string::npos) << "logged: " << e.text;

    // A join by name (a friend's room) is checked by the service just the same.
    cid.run([&] { cid.lobby().JoinRoomByName("Room 4821"); });
    ASSERT_TRUE(g.until([&] { return cid.shown(path::RoomPassword); }));
    EXPECT_EQ(cid.text(path::RoomPasswordLog), "") << "nothing was typed, nothing was wrong";
    EXPECT_TRUE(cid.client().inLobby());
}

TEST_P(LobbyRooms, AFullRoomIsRefusedWithItsNoticeWhetherTheListKnewOrNot) {
    Player& ann = g.add("Ann");
    Player& cid = g.add("Cid");
    for (Player* p : {&ann, &cid}) ASSERT_TRUE(g.signIn(*p, p->name()));
    ann.create(privateTdm(""));
    ASSERT_TRUE(g.until([&] { return ann.inWaitingRoom() && listed(cid, "Room 4821"); }));
    const net::RoomInfo before = cid.client().roomList().at("Room 4821");
    ASSERT_TRUE(ann.client().setRoomMaxPlayers(1));
    ASSERT_TRUE(g.until([&] { return cid.client().roomList().at("Room 4821").maxPlayers == 1; }));
    EXPECT_EQ(
        cid.listedRooms(),
        (std::vector<std::string>{"Room 4821 | Yard | TDM | 1/1 | 100 Kills | 200 ms | full"}));

    // What the list says now: the notice, and no join.
    cid.run([&] { cid.lobby().JoinListedRoom(cid.client().roomList().at("Room 4821")); });
    EXPECT_TRUE(cid.shown(path::PopUps + "RoomFull"));
    EXPECT_EQ(cid.ui().coverAlpha(), 0.0f);

    // What the list said a moment ago: the service refuses, and the lobby comes back.
    cid.run([&] { cid.lobby().JoinListedRoom(before); });
    ASSERT_TRUE(g.until([&] { return cid.shown(path::PopUps + "JoinFailed"); }));
    EXPECT_EQ(cid.text(path::PopUps + "JoinFailed/Message"), "THIS ROOM IS FULL.");
    ASSERT_TRUE(g.until([&] { return cid.ui().coverAlpha() == 0.0f; }));
    EXPECT_TRUE(cid.client().inLobby());
    EXPECT_TRUE(cid.lobby().BackgroundMusic->isPlaying());
}

TEST_P(LobbyRooms, RandomMatchSkipsPrivateRoomsMakesAPublicOneAndTheNextSeekerLandsInIt) {
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    Player& cid = g.add("Cid");
    for (Player* p : {&ann, &ben, &cid}) ASSERT_TRUE(g.signIn(*p, p->name()));
    ann.create(privateTdm());
    ASSERT_TRUE(g.until([&] { return ann.inWaitingRoom() && listed(ben, "Room 4821"); }));
    // The public room asks for a ping below 500 ms, far above the local one.
    ben.run([&] { ben.lobby().CurrentMaxPing = 2; });
    ben.press(path::AutoMatch);
    ASSERT_TRUE(g.until([&] { return ben.inWaitingRoom(); }));
    const std::string made = ben.client().room()->name;
    EXPECT_EQ(made.rfind("[PUBLIC] Be", 0), 0u) << made;
    ASSERT_TRUE(g.until([&] { return listed(cid, made); }));
    cid.press(path::AutoMatch);
    ASSERT_TRUE(g.until([&] { return cid.inWaitingRoom(); }));
    EXPECT_EQ(cid.client().room()->name, made);
    EXPECT_EQ(ann.client().room()->playerCount(), 1u) << "nobody was sent into the private room";
}

TEST_P(LobbyRooms, ARefusedCreateBringsTheLobbyBackWithTheReason) {
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    for (Player* p : {&ann, &ben}) ASSERT_TRUE(g.signIn(*p, p->name()));
    ann.create(privateTdm(""));
    ASSERT_TRUE(g.until([&] { return ann.inWaitingRoom() && listed(ben, "Room 4821"); }));
    std::vector<bool> chat;  // what the lobby asked of its chat
    ben.run(
        [&] { ben.lobby().Hooks.setLobbyChat = [&](bool connect) { chat.push_back(connect); }; });
    ben.create(privateTdm(""));  // the same name
    ASSERT_TRUE(g.until([&] { return ben.shown(path::PopUps + "JoinFailed"); }));
    EXPECT_EQ(ben.text(path::PopUps + "JoinFailed/Message"),
              "A ROOM WITH THIS NAME ALREADY EXISTS.");
    ASSERT_TRUE(g.until([&] { return ben.ui().coverAlpha() == 0.0f; }));
    EXPECT_TRUE(ben.lobby().BackgroundMusic->isPlaying());
    EXPECT_EQ(chat, (std::vector<bool>{false, true})) << "the lobby chat is back";
    EXPECT_TRUE(ben.client().inLobby());
    ben.press("MainMenu/Windows/TopMenu/Rooms");
    EXPECT_TRUE(listed(ben, "Room 4821")) << "Ann's room is not taken for the one Ben asked for";
}

// Room names reach other clients without their control characters.
TEST_P(LobbyRooms, TheServiceStripsControlCharactersFromRoomNames) {
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    for (Player* p : {&ann, &ben}) ASSERT_TRUE(g.signIn(*p, p->name()));
    net::RoomOptions o;
    o.maxPlayers = 4;
    o.customRoomPropertiesForLobby = {"rGm"};
    o.customRoomProperties = {{"rGm", "TDM"}};
    ASSERT_TRUE(ann.client().createRoom("Bell\x07y\nRoom\x7f", o));
    ASSERT_TRUE(g.until([&] { return ann.client().inRoom(); }));
    EXPECT_EQ(ann.client().room()->name, "BellyRoom");
    ASSERT_TRUE(g.until([&] { return ben.client().roomList().count("BellyRoom") == 1; }));
}

// The ping limit needs a latency the test sets: loopback only.
TEST(LobbyPing, PingAtTheRoomsLimitShowsMaxRoomPingAndJoinsNothing) {
    Group g(MakeLoopbackService());
    Player& ann = g.add("Ann");
    Player& far = g.add("Far");
    ASSERT_TRUE(g.signIn(ann, "Ann"));
    // Far's link is made as it connects: 50 ms each way, a ping of 100 ms and a little more.
    g.service().local()->roomNetwork().setConditions(net::LinkConditions{50, 0, 0});
    ASSERT_TRUE(g.signIn(far, "Far"));
    g.service().local()->roomNetwork().setConditions(net::LinkConditions{2, 0, 0});
    Player::RoomChoice r;
    r.name = "Close";
    r.ping = 0;  // 100 ms
    ann.create(r);
    ASSERT_TRUE(g.until([&] { return ann.inWaitingRoom() && far.lists("Close"); }));
    ASSERT_TRUE(g.until([&] { return far.client().ping() > 0; }));
    ASSERT_GE(far.client().ping(), 100);
    far.joinListed("Close");
    EXPECT_TRUE(far.shown(path::PopUps + "MaxRoomPing"));
    g.settle(1.0f);
    EXPECT_TRUE(far.client().inLobby());
    EXPECT_EQ(ann.client().room()->playerCount(), 1u);

    // Random matchmaking passes over it too, and makes a room of its own.
    far.run([&] { far.lobby().CurrentMaxPing = 3; });
    far.press(path::AutoMatch);
    ASSERT_TRUE(g.until([&] { return far.inWaitingRoom(); }));
    EXPECT_EQ(far.client().room()->name.rfind("[PUBLIC] Fa", 0), 0u) << far.client().room()->name;
    EXPECT_EQ(ann.client().room()->playerCount(), 1u);
}

TEST(LobbyConnection, ARefusedConnectionShowsTheErrorWindowWithItsCause) {
    net::ServerConfig config;
    config.regions = {"us"};  // the clients ask for "eu"
    Group g(MakeLoopbackService(config));
    Player& ann = g.add("Ann");
    ASSERT_TRUE(g.until([&] { return ann.shown(path::NameField); }));
    ann.enterName("Ann");
    ASSERT_TRUE(g.until([&] { return ann.shown("MainMenu/ConnectionError"); }));
    const std::string text = ann.text("MainMenu/ConnectionError/Message");
    EXPECT_NE(text.find("COULD NOT CONNECT TO THE SERVER.\nCAUSE: Refused"), std::string::npos)
        << text;
    EXPECT_NE(text.find("served: us"), std::string::npos) << text;
    EXPECT_TRUE(ann.world().log().contains(engine::LogLevel::Warning,
                                           "Failed to connect to server, cause: Refused"));
}

// With the join method DirectToMap there is no waiting room: the map loads at once.
TEST(LobbyDirectToMap, CreatingAndJoiningLoadTheRoomsMap) {
    Group g(MakeLoopbackService());
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    for (Player* p : {&ann, &ben}) {
        p->run([] { kx_GameData::Instance()->lobbyJoinMethod = LobbyJoinMethod::DirectToMap; });
        ASSERT_TRUE(g.signIn(*p, p->name()));
    }
    Player::RoomChoice r;
    r.name = "Straight";
    r.map = 1;  // Outpost
    ann.create(r);
    ASSERT_TRUE(g.until([&] { return ann.world().scenes().activeSceneName() == "Outpost"; }));
    ASSERT_TRUE(g.until([&] { return ben.lists("Straight"); }));
    ben.joinListed("Straight");
    bool sawWaitingScreen = false;
    ASSERT_TRUE(g.until([&] {
        sawWaitingScreen = sawWaitingScreen || ben.shown(path::Waiting);
        return ben.world().scenes().activeSceneName() == "Outpost";
    }));
    EXPECT_FALSE(sawWaitingScreen);
    // The lobby paused the queue for the scene load; the map's match manager resumes it.
    EXPECT_TRUE(g.until([&] { return ben.client().isMessageQueueRunning(); }))
        << "the map scene took over the paused queue";
    EXPECT_TRUE(ben.world().log().contains("Local client joined to the room 'Straight'"));
}

INSTANTIATE_TEST_SUITE_P(Transports, LobbyRooms,
                         ::testing::Values(Transport{"Loopback",
                                                     [] { return MakeLoopbackService(); }},
                                           Transport{"Roomd", [] { return MakeRoomdService(); }}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lobbytest
