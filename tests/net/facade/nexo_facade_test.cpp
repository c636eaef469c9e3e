// The game's network facade over two worlds on one loopback service: event routing by
// code, the kick flow (honoured only from the master client), the room and player
// shortcuts and accessors, and the room settings record.
#include <gtest/gtest.h>

#include "core/korvo_player.h"
#include "core/korvo_room_info.h"
#include "core/kx_extensions_net.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/world.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/views/network_service.h"

namespace {

using namespace net;

// A plain behaviour that reads through the kx_NexoHelper shortcuts.
struct Probe : kx_NexoHelper {};

struct Peer {
    engine::World world;
    kx_NexoNetwork* facade = nullptr;
    Probe* probe = nullptr;
    Peer(LoopbackService& service, const std::string& name)
        : world(engine::WorldOptions::ForTest(name)) {
        engine::World::Scope scope(world);
        // The facade exists before the connection is set up, as the game data makes it.
        auto& go = engine::GameObject::Create(world, "NexoGame");
        facade = &go.AddComponent<kx_NexoNetwork>();
        go.AddComponent<kx_NexoCallbacks>();
        probe = &go.AddComponent<Probe>();
        ClientSettings s;
        s.nickname = s.userId = name;
        s.clock = [&service] { return service.network().now(); };
        world.service<NetworkService>().start(
            s, [&service] { return service.network().createLink(); });
    }
    Client& client() { return *world.service<NetworkService>().client(); }
};

struct Heard {
    std::vector<std::string> log;
    void onChat(const NetTable& t) { log.push_back("chat " + NetValue(t).toString()); }
    void onOther(const NetTable&) { log.push_back("other"); }
};

class NexoFacade : public ::testing::Test {
  protected:
    LoopbackService service;
    Peer a{service, "Ann"}, b{service, "Bob"};

    void step() {
        service.network().advance(16);
        a.world.step();
        b.world.step();
    }
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 300; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
    void SetUp() override {
        a.client().connect();
        b.client().connect();
        ASSERT_TRUE(until(
            [&] { return a.client().isConnectedAndReady() && b.client().isConnectedAndReady(); }));
        RoomOptions o;
        o.customRoomProperties = {{"rGm", "TDM"}, {"rG", 50},           {"rTr", 600},
                                  {"rMp", 200},   {"rLn", "Warehouse"}, {"rCsn", "The Warehouse"},
                                  {"rFf", false}, {"rWb", true},        {"rAt", true},
                                  {"rGpr", 1},    {"rPsw", ""}};
        o.maxPlayers = 8;
        a.client().createRoom("r", o);
        ASSERT_TRUE(until([&] { return a.client().inRoom(); }));
        b.client().joinRoom("r");
        ASSERT_TRUE(
            until([&] { return b.client().inRoom() && a.client().room()->playerCount() == 2; }));
    }
};

TEST_F(NexoFacade, EventsReachTheirCodesHandlersInRegistrationOrder) {
    Heard heard;
    auto chat = kx_NexoNetwork::EventCallback::Bind<&Heard::onChat>(&heard);
    auto other = kx_NexoNetwork::EventCallback::Bind<&Heard::onOther>(&heard);
    b.facade->AddCallback(PropertiesKeys::ChatEvent, chat);
    b.facade->AddCallback(PropertiesKeys::ChatEvent, chat);  // twice: called twice
    b.facade->AddCallback(PropertiesKeys::VoteEvent, chat);
    b.facade->AddCallback(PropertiesKeys::VoteEvent, other);
    {
        engine::World::Scope scope(a.world);
        ASSERT_TRUE(kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::ChatEvent, {{"m", "hi"}}));
    }
    ASSERT_TRUE(until([&] { return heard.log.size() == 2; }));
    EXPECT_EQ(heard.log[0], "chat {m=\"hi\"}");

    b.facade->RemoveCallback(chat);  // the first registration only (code 105)
    heard.log.clear();
    {
        engine::World::Scope scope(a.world);
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::ChatEvent, {{"m", "again"}});
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::VoteEvent, {{"v", 1}});
    }
    ASSERT_TRUE(until([&] { return heard.log.size() == 3; }));
    EXPECT_EQ(heard.log[1], "chat {v=1}");
    EXPECT_EQ(heard.log[2], "other");

    engine::World::Scope scope(a.world);
    EXPECT_FALSE(kx_NexoNetwork::SendDataOverNetwork(200, {{"x", 1}}));
    EXPECT_TRUE(a.world.log().contains(engine::LogLevel::Warning,
                                       "RaiseEvent(200) failed. Your event is not being sent!"));
}

TEST_F(NexoFacade, KillFeedEventsGoToTheKillFeedOnlyAndAreDroppedWithoutOne) {
    Heard heard;
    auto cb = kx_NexoNetwork::EventCallback::Bind<&Heard::onOther>(&heard);
    b.facade->AddCallback(PropertiesKeys::KillFeedEvent, cb);
    {
        engine::World::Scope scope(a.world);
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent, {{"k", 1}});
    }
    for (int i = 0; i < 20; ++i) step();
    EXPECT_TRUE(heard.log.empty()) << "registered callbacks are not consulted for the kill feed";
    {
        engine::World::Scope scope(b.world);
        kx_NexoNetwork::SetKillFeedReceiver(
            kx_NexoNetwork::EventCallback::Bind<&Heard::onChat>(&heard));
    }
    {
        engine::World::Scope scope(a.world);
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent, {{"k", 2}});
    }
    ASSERT_TRUE(until([&] { return heard.log.size() == 1; }));
    EXPECT_EQ(heard.log[0], "chat {k=2}");
}

TEST_F(NexoFacade, OnlyTheMasterClientsKickIsHonoured) {
    {
        engine::World::Scope scope(b.world);  // Bob is not the master
        kx_NexoNetwork::KickPlayer(*a.client().localPlayer());
    }
    for (int i = 0; i < 20; ++i) step();
    EXPECT_TRUE(a.client().inRoom());
    EXPECT_TRUE(
        a.world.log().contains(engine::LogLevel::Warning, "only the master client can kick"));
    {
        engine::World::Scope scope(a.world);
        kx_NexoNetwork::KickPlayer(*b.client().localPlayer());
    }
    ASSERT_TRUE(until([&] { return !b.client().inRoom(); }));
    engine::World::Scope scope(b.world);
    EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey), 1);
}

TEST_F(NexoFacade, CallbacksBecomeStaticEvents) {
    std::vector<std::string> seen;
    auto onProps = [&](const Player& p, const NetTable& t) {
        seen.push_back(p.nickName + " " + NetValue(t).toString());
    };
    auto onMaster = [&](const Player& p) { seen.push_back("master " + p.nickName); };
    {
        engine::World::Scope scope(b.world);
        kx_NexoCallbacks::PlayerPropertiesUpdate +=
            kx_Delegate<const Player&, const NetTable&>::Of(onProps);
        kx_NexoCallbacks::MasterClientSwitched += kx_Delegate<const Player&>::Of(onMaster);
    }
    {
        engine::World::Scope scope(a.world);
        kx_ExtensionsNet::PostKill(a.client().localPlayer(), 2);
    }
    ASSERT_TRUE(until([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0], "Ann {Kills=2}");
    a.client().leaveRoom();
    ASSERT_TRUE(until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], "master Bob");
}

TEST_F(NexoFacade, HelpersAndAccessorsReadTheRoom) {
    engine::World::Scope scope(b.world);
    const Player* bob = b.client().localPlayer();
    EXPECT_EQ(b.probe->GetTeamEnum(bob), Team::All) << "no Team yet";
    EXPECT_EQ(kx_ExtensionsNet::GetPlayerTeam(bob), Team::None);
    kx_ExtensionsNet::SetPlayerTeam(bob, Team::Team2);
    EXPECT_EQ(b.probe->GetTeamEnum(b.client().localPlayer()), Team::Team2)
        << "own writes read back at once";
    EXPECT_EQ(b.probe->myTeam(), "Team2");
    kx_ExtensionsNet::PostScore(b.client().localPlayer(), 150);
    EXPECT_EQ(kx_ExtensionsNet::GetPlayerScore(b.client().localPlayer()), 150);
    kx_ExtensionsNet::SetPlayerTeam(b.client().room()->player(1),
                                    Team::Team1);  // not ours: refused here
    EXPECT_TRUE(b.world.log().contains(engine::LogLevel::Warning,
                                       "can only be written by their own client"));

    EXPECT_EQ(b.probe->GetGameMode(), GameMode::TDM);
    {
        engine::World::Scope sa(a.world);
        a.client().setRoomProperties({{"rGm", "FFA"}, {"rTs1", 3}});
    }
    ASSERT_TRUE(
        until([&] { return kx_ExtensionsNet::GetRoomScore(b.client().room(), Team::Team1) == 3; }));
    EXPECT_EQ(b.probe->GetGameMode(), GameMode::TDM) << "cached after the first read";
    EXPECT_EQ(b.probe->GetGameModeUpdated(), GameMode::FFA);
    EXPECT_TRUE(b.probe->isOneTeamModeUpdate());
    kx_ExtensionsNet::SetTeamScore(b.client().room(), Team::Team1, 2);
    EXPECT_EQ(kx_ExtensionsNet::GetRoomScore(b.client().room(), Team::Team1), 5);
    EXPECT_EQ(b.probe->GetPlayersInTeam("Team2").size(), 1u);
    EXPECT_EQ(b.probe->LocalName(), "Bob");

    b.client().setPlayerProperties({{"UserRole", "[KX]"}});
    EXPECT_EQ(kx_ExtensionsNet::NickNameAndRole(b.client().localPlayer()), "<b>[KX]</b> Bob");
    EXPECT_EQ(kx_ExtensionsNet::NickNameAndRole(b.client().room()->player(1)), "Ann");

    KorvoRoomInfo info(*b.client().room());
    EXPECT_EQ(info.sceneName, "Warehouse");
    EXPECT_EQ(info.mapName, "The Warehouse");
    EXPECT_EQ(info.gameMode, GameMode::FFA);
    EXPECT_EQ(info.goal, 50);
    EXPECT_EQ(info.maxPlayers, 8);
    EXPECT_EQ(info.roundStyle, RoundStyle::OneMacht);
    EXPECT_TRUE(info.withBots);
    EXPECT_FALSE(info.isPrivate());
    Room bare;
    bare.name = "bare";
    KorvoRoomInfo missing(bare);
    EXPECT_TRUE(
        b.world.log().contains(engine::LogLevel::Error, "Room 'bare' has no property 'rG'"));
}

TEST_F(NexoFacade, OfflineEventsAreDeliveredLocallyAtOnce) {
    LoopbackService unused;
    Peer solo(unused, "Offline Player");
    engine::World::Scope scope(solo.world);
    Client& c = solo.client();
    ASSERT_TRUE(c.setOfflineMode(true));
    solo.world.step();
    c.createRoom("Offline Room", {});
    solo.world.step();
    ASSERT_TRUE(c.inRoom());
    Heard heard;
    solo.facade->AddCallback(PropertiesKeys::KillStreakEvent,
                             kx_NexoNetwork::EventCallback::Bind<&Heard::onOther>(&heard));
    ASSERT_TRUE(kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillStreakEvent, {{"a", 1}}));
    EXPECT_EQ(heard.log.size(), 1u);
}

}  // namespace
