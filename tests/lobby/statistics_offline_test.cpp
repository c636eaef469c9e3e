// The statistics panel's ping display and counters, the waiting room's time text, and the
// offline room of a map scene.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_nexo_statistics.h"
#include "lobby/kx_offline_room.h"
#include "lobby/kx_waiting_room_ui.h"
#include "platform/engine/game_object.h"
#include "platform/net/views/network_service.h"
#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

TEST(Statistics, PingFillAndColourStayInRange) {
    struct Case {
        int ping;
        float fill;
    };
    // The fill follows 1 - ping / 500, so 100 gives 0.8 and 250 gives 0.5. Just under the limit it
    // does not shrink to 0.002 but stays at 0.01. Negative pings count as a full bar, and from 500
    // up it is empty.
    for (const Case& c : {Case{-5, 1.0f}, Case{0, 1.0f}, Case{100, 0.8f}, Case{250, 0.5f},
                          Case{499, 0.01f}, Case{500, 0.0f}, Case{900, 0.0f}, Case{5000, 0.0f}})
        EXPECT_NEAR(kx_NexoStatistics::PingFill(c.ping), c.fill, 1e-5f) << c.ping;
    // The values sit on both sides of each step: green up to 150, yellow from 151 to 224, red from
    // 225.
    EXPECT_EQ(kx_NexoStatistics::PingColor(150), engine::Color::green());
    EXPECT_EQ(kx_NexoStatistics::PingColor(151), engine::Color::yellow());
    EXPECT_EQ(kx_NexoStatistics::PingColor(224), engine::Color::yellow());
    EXPECT_EQ(kx_NexoStatistics::PingColor(225), engine::Color::red());
}

TEST(Statistics, CountersFlickerThenShowTheServicesCounts) {
    Group g(MakeLoopbackService());
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    ASSERT_TRUE(g.signIn(ann, "Ann"));
    ASSERT_TRUE(g.signIn(ben, "Ben"));
    // Used as the path of the panel itself and, with a name appended, as the path of each counter.
    const std::string s{game::main_menu::Statistics};
    ann.run([&] {
        // Refresh() is called by hand so that the test knows when the counters start over; one
        // step later they must still be flickering.
        ann.find("MainMenu/Windows/RoomList/Statistics")
            ->GetComponent<kx_NexoStatistics>()
            ->Refresh();
    });
    ann.world().step();
    EXPECT_NE(ann.text(s + "Players"), "PLAYERS ONLINE: 2") << "random numbers first";
    ASSERT_TRUE(g.until(
        [&] {
            // Both counters are tested in the same poll, so a random number that happens to match
            // in one of them is not enough. The longer limit of 12 leaves room for the flicker to
            // finish.
            return ann.text(s + "Players") == "PLAYERS ONLINE: 2" &&
                   ann.text(s + "InLobby") == "PLAYERS IN LOBBY: 2";
        },
        12.0f));
    EXPECT_EQ(ann.text(s + "Rooms"), "ROOMS CREATED: 0");

    // The panel goes with the connection and comes back with the next one.
    ann.client().disconnect();
    // The panel has to be seen gone first. Without this wait the check after ConnectNexo() could
    // pass on the panel of the old connection.
    ASSERT_TRUE(g.until([&] { return !ann.shown(s); }));
    ann.run([&] { ann.lobby().ConnectNexo(); });
    ASSERT_TRUE(g.until([&] { return ann.shown(s); }));
}

TEST(WaitingRoomTime, ShowsMinutesAndSeconds) {
    struct Case {
        int seconds;
        const char* shown;
    };
    // Minutes are not padded but seconds have two digits: 90 is 1 minute and 30 seconds, shown as
    // "1:30". A time below zero shows as "0:00".
    for (const Case& c : {Case{600, "10:00"}, Case{90, "1:30"}, Case{0, "0:00"},
                          Case{1200, "20:00"}, Case{-3, "0:00"}})
        EXPECT_EQ(kx_WaitingRoomUI::ShownTime(c.seconds), c.shown) << c.seconds;
}

TEST(OfflineRoom, StartsAOneMatchRoomWithTheScenesSettingsAndNoServer) {
    // No routes at all: the World can only play offline.
    engine::World world(engine::WorldOptions::ForTest("offline"));
    // There is no Player here whose run() would enter the world, so the test holds the scope
    // itself. It must last to the end, because kx_GameData::Instance() below is called without
    // naming a world.
    engine::World::Scope scope(world);
    auto& room = engine::GameObject::Create(world, "Offline").AddComponent<kx_OfflineRoom>();
    // The settings are made after AddComponent() but before the first frame is stepped, and the
    // room is expected to carry them, so they must not be moved below stepFrames().
    room.forceOffline = true;
    room.gameMode = GameMode::FFA;
    room.MatchTime = 300;
    room.maxPlayers = 6;
    world.stepFrames(3);
    net::Client& c = *world.service<net::NetworkService>().client();
    ASSERT_TRUE(c.inRoom());
    EXPECT_TRUE(c.offlineMode());
    EXPECT_EQ(c.room()->name, "Offline Room");
    EXPECT_EQ(c.nickname(), "Offline Player");
    EXPECT_EQ(c.room()->maxPlayers, 6);
    const auto& props = c.room()->customProperties;
    EXPECT_EQ(props.at("rGm").asString(), "FFA");
    EXPECT_EQ(props.at("rTr").asInt(), 300);
    // No map was chosen above, so the room takes the first entry of AllScenes.
    EXPECT_EQ(props.at("rLn").asString(), kx_GameData::Instance()->AllScenes.front().RealSceneName);
    // The kill goal and ping limit were not set by the test either; these are the values a room
    // gets when the scene leaves them alone.
    EXPECT_EQ(props.at("rG").asInt(), 100);
    EXPECT_EQ(props.at("rMp").asInt(), 1000);
    EXPECT_TRUE(world.log().contains("Offline Connected to Master"));
}

TEST(OfflineRoom, IsRefusedWhileConnected) {
    Group g(MakeLoopbackService());
    Player& ann = g.add("Ann");
    ASSERT_TRUE(g.signIn(ann, "Ann"));
    ann.run([&] {
        auto& room =
            engine::GameObject::Create(ann.world(), "Offline").AddComponent<kx_OfflineRoom>();
        // Set in the same run() that creates the component, so the flag is on before settle()
        // steps the world and the room tries to start.
        room.forceOffline = true;
    });
    g.settle(0.2f);
    EXPECT_TRUE(ann.world().log().contains(engine::LogLevel::Error,
                                           "Can't start OFFLINE mode while connected!"));
    // The refusal must leave the live client as it was: an error is logged and offline mode stays
    // off.
    EXPECT_FALSE(ann.client().offlineMode());
}

}  // namespace
}  // namespace lobbytest
