// The game's network facade over worlds on one loopback service: event routing by code
// with the server's stamp, receivers and the cache for late joiners, the kick flow
// (honoured only from the master client), the room and player shortcuts and accessors,
// and the room settings record.
#include <gtest/gtest.h>

#include "core/korvo_player.h"
#include "core/korvo_room_info.h"
#include "core/kx_extensions_net.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/world.h"

namespace {

using namespace net;

// A plain behaviour that reads through the kx_NexoHelper shortcuts.
struct Probe : kx_NexoHelper {};

// One player of a test: an engine world with the facade, its callbacks and a probe on one object,
// plus the room client that the world's connection provider hands out. The pointers are borrowed,
// not owned, so they must not be used once the Peer is gone. The world is declared first because
// everything else is made inside it.
struct Peer {
    engine::World world;
    kx_NexoNetwork* facade = nullptr;
    Probe* probe = nullptr;
    net::Client* room = nullptr;
    Peer(connections::LocalServices& services, const std::string& name)
        : world(engine::WorldOptions::ForTest(name)) {
        // The facade's static calls act for the world in scope. The tests open such a scope
        // whenever they speak for one player.
        engine::World::Scope scope(world);
        // The facade exists before the connection is set up, as the game data makes it.
        auto& go = engine::GameObject::Create(world, "NexoGame");
        facade = &go.AddComponent<kx_NexoNetwork>();
        go.AddComponent<kx_NexoCallbacks>();
        probe = &go.AddComponent<Probe>();
        auto& provider = connections::ConnectionProvider::Of(world);
        // Peers built on the same LocalServices object share one service, which is how Ann and Bob
        // can meet in a room. The routes are set before the room client is asked for.
        provider.setRoutes(connections::ServiceRoutes::Local(services));
        ClientSettings s;
        // One name serves as both nickname and user id, so peers in a test need different names.
        s.nickname = s.userId = name;
        room = &provider.room(s);
    }
    Client& client() { return *room; }
};

// Records what a handler receives. Both methods add one entry to log and one to stamps, so the
// same index in the two lists belongs to the same event. Callbacks are bound to the object's
// address, so it must stay in place while events can still arrive.
struct Heard {
    std::vector<std::string> log;
    std::vector<MessageInfo> stamps;
    void onChat(const NetTable& t, const MessageInfo& i) {
        // The payload is written out as text, so a table with m set to hi is logged as: chat
        // {m="hi"}.
        log.push_back("chat " + NetValue(t).toString());
        stamps.push_back(i);
    }
    void onOther(const NetTable&, const MessageInfo& i) {
        log.push_back("other");
        stamps.push_back(i);
    }
};

class NexoFacade : public ::testing::Test {
  protected:
    // Declared before the peers, which take a reference to it, so it is built before them and
    // destroyed after them.
    connections::LocalServices service;
    Peer a{service, "Ann"}, b{service, "Bob"};

    // One frame for the two standing peers. The service moves on first, so what it delivers can be
    // handled by the worlds in the same step.
    void step() {
        service.advance(16);
        a.world.step();
        b.world.step();
    }
    bool until(const std::function<bool()>& done) {
        // Checks before stepping, so a condition that already holds costs no time. The limit of
        // 300 steps of 16 makes 4800 units of service time, after which the wait gives up.
        for (int i = 0; i < 300; ++i) {
            if (done()) return true;
            step();
        }
        // The state after the last step has not been looked at yet, so it is checked once more.
        return done();
    }
    // Steps every peer, late joiners included.
    std::vector<Peer*> more;
    void stepAll() {
        step();
        for (Peer* p : more) p->world.step();
    }
    // The same bounded wait as until(), but it also steps the peers in more. A wait that depends
    // on a late joiner has to use this one, since until() leaves that world standing still.
    bool untilAll(const std::function<bool()>& done) {
        for (int i = 0; i < 300; ++i) {
            if (done()) return true;
            stepAll();
        }
        return done();
    }
    void join(Peer& late) {
        // Added before connecting, because untilAll() only steps late peers that are in this list.
        // The pointer is never taken out again, so the peer must live until the last stepAll().
        more.push_back(&late);
        late.client().connect();
        // A failed ASSERT here leaves only join(), not the test that called it.
        ASSERT_TRUE(untilAll([&] { return late.client().isConnectedAndReady(); }));
        late.client().joinRoom("r");
        ASSERT_TRUE(untilAll([&] { return late.client().inRoom(); }));
    }
    // Sends in the name of one peer by putting its world in scope for the call. By default the
    // event goes to everybody, the sender included.
    void send(Peer& from, std::uint8_t code, const NetTable& data,
              const RaiseEventOptions& options = kx_NexoNetwork::EventsAll()) {
        engine::World::Scope scope(from.world);
        ASSERT_TRUE(kx_NexoNetwork::SendDataOverNetwork(code, data, options));
    }

    void SetUp() override {
        // Ann creates the room and Bob joins it afterwards, so every test starts with Ann as actor
        // 1 and master client.
        a.client().connect();
        b.client().connect();
        ASSERT_TRUE(until(
            [&] { return a.client().isConnectedAndReady() && b.client().isConnectedAndReady(); }));
        RoomOptions o;
        // Later tests read these values back: the mode TDM, the goal 50 and the two map names
        // among them.
        o.customRoomProperties = {{"rGm", "TDM"}, {"rG", 50},           {"rTr", 600},
                                  {"rMp", 200},   {"rLn", "Warehouse"}, {"rCsn", "The Warehouse"},
                                  {"rFf", false}, {"rWb", true},        {"rAt", true},
                                  {"rGpr", 1},    {"rPsw", ""}};
        o.maxPlayers = 8;
        a.client().createRoom("r", o);
        ASSERT_TRUE(until([&] { return a.client().inRoom(); }));
        b.client().joinRoom("r");
        // Bob being in the room does not mean that Ann's client has heard of him yet, so both
        // sides are awaited.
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

    // Only the callback is passed, not a code. The chat handler was registered twice for ChatEvent
    // and once for VoteEvent, so one ChatEvent registration and the VoteEvent one remain.
    b.facade->RemoveCallback(chat);  // the first registration only (code 105)
    heard.log.clear();
    {
        engine::World::Scope scope(a.world);
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::ChatEvent, {{"m", "again"}});
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::VoteEvent, {{"v", 1}});
    }
    // Three entries: one from the remaining ChatEvent registration, then two from VoteEvent, whose
    // handlers run in the order they were added.
    ASSERT_TRUE(until([&] { return heard.log.size() == 3; }));
    EXPECT_EQ(heard.log[1], "chat {v=1}");
    EXPECT_EQ(heard.log[2], "other");

    // The warning goes to the log of the world that tried to send, so Ann's world is in scope for
    // the refused code.
    engine::World::Scope scope(a.world);
    EXPECT_FALSE(kx_NexoNetwork::SendDataOverNetwork(200, {{"x", 1}}));
    EXPECT_TRUE(a.world.log().contains(engine::LogLevel::Warning,
                                       "RaiseEvent(200) failed. Your event is not being sent!"));
}

TEST_F(NexoFacade, HandlersSeeTheServersStampNotTheSendersClaims) {
    Heard heard;
    b.facade->AddCallback(PropertiesKeys::VoteEvent,
                          kx_NexoNetwork::EventCallback::Bind<&Heard::onOther>(&heard));
    // Bob claims to be Ann, and the master, inside the payload.
    send(b, PropertiesKeys::VoteEvent, {{"sender", 1}, {"senderWasMaster", true}, {"actor", 1}});
    ASSERT_TRUE(until([&] { return heard.stamps.size() == 1; }));
    // The payload claims actor 1, yet the stamp carries Bob's real number. A handler that must
    // know who sent something should read the stamp and not the table.
    EXPECT_EQ(heard.stamps[0].sender, b.client().localActor());
    EXPECT_FALSE(heard.stamps[0].senderWasMaster);
    EXPECT_FALSE(heard.stamps[0].replayed);

    send(a, PropertiesKeys::VoteEvent, {{"v", 1}});
    ASSERT_TRUE(until([&] { return heard.stamps.size() == 2; }));
    EXPECT_EQ(heard.stamps[1].sender, a.client().localActor());
    EXPECT_TRUE(heard.stamps[1].senderWasMaster);

    // The stamp says who was master when the server handled the event, not now.
    send(a, PropertiesKeys::VoteEvent, {{"v", 2}});
    // Requested right after the send with no step between, so the server handles the event while
    // Ann is still master.
    a.client().setMasterClient(b.client().localActor());
    // Waits for the event and the switch together. The next send must not leave before Bob is
    // master, or its stamp would still say that Ann was.
    ASSERT_TRUE(until([&] { return heard.stamps.size() == 3 && b.client().isMasterClient(); }));
    EXPECT_TRUE(heard.stamps[2].senderWasMaster);
    send(a, PropertiesKeys::VoteEvent, {{"v", 3}});
    ASSERT_TRUE(until([&] { return heard.stamps.size() == 4; }));
    EXPECT_FALSE(heard.stamps[3].senderWasMaster);
    // Compares through serverTimeDiff() and allows 0, since two events may carry the same server
    // time.
    EXPECT_GE(serverTimeDiff(heard.stamps[3].serverTime, heard.stamps[1].serverTime), 0);
}

TEST_F(NexoFacade, ReceiversAreTheOnesAsked) {
    Peer cara(service, "Cara");
    join(cara);
    Heard ann, bob, car;
    for (auto [peer, heard] : {std::pair{&a, &ann}, {&b, &bob}, {&cara, &car}})
        peer->facade->AddCallback(PropertiesKeys::ChatEvent,
                                  kx_NexoNetwork::EventCallback::Bind<&Heard::onOther>(heard));
    struct Case {
        const char* what;
        RaiseEventOptions options;
        // Totals, not counts for the single case, because the logs are not cleared between cases.
        std::size_t ann, bob, cara;  // events heard so far by each (Bob sends)
    };
    // Read after join(), as the number belongs to Cara's place in the room.
    const ActorNumber caraActor = cara.client().localActor();
    // Bob sends each time. The first case adds one to everybody, the second adds Ann and Cara (2,
    // 1, 2), the third only Ann as master (3, 1, 2), the last only Cara (3, 1, 3). The order of
    // the cases matters for these totals.
    const Case cases[] = {
        {"all, the sender included", kx_NexoNetwork::EventsAll(), 1, 1, 1},
        {"others", kx_NexoNetwork::EventsOthers(), 2, 1, 2},
        {"the master client", kx_NexoNetwork::EventsMaster(), 3, 1, 2},
        {"a list of actors", kx_NexoNetwork::EventsTo({caraActor}), 3, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        send(b, PropertiesKeys::ChatEvent, {{"m", c.what}}, c.options);
        ASSERT_TRUE(untilAll([&] {
            return ann.log.size() == c.ann && bob.log.size() == c.bob && car.log.size() == c.cara;
        }));
        // The wait above ends as soon as the totals match. These extra steps give an event sent to
        // a wrong receiver time to show up and spoil them.
        for (int i = 0; i < 10; ++i) stepAll();
        EXPECT_EQ(ann.log.size(), c.ann);
        EXPECT_EQ(bob.log.size(), c.bob);
        EXPECT_EQ(car.log.size(), c.cara);
    }
}

TEST_F(NexoFacade, ALateJoinerGetsCachedEventsWithTheirOriginalStamp) {
    Heard bob;
    b.facade->AddCallback(PropertiesKeys::NetworkItemInstance,
                          kx_NexoNetwork::EventCallback::Bind<&Heard::onChat>(&bob));
    // Such an event is delivered at once to those present and also kept for players who join
    // later.
    send(a, PropertiesKeys::NetworkItemInstance, {{"i", 1}},
         kx_NexoNetwork::EventsAll(EventCaching::AddToRoomCache));
    send(a, PropertiesKeys::NetworkItemInstance, {{"i", 2}},
         kx_NexoNetwork::EventsAll(EventCaching::AddToRoomCache));
    send(b, PropertiesKeys::NetworkItemInstance, {{"i", 3}},
         kx_NexoNetwork::EventsAll(EventCaching::AddToRoomCache));
    ASSERT_TRUE(until([&] { return bob.stamps.size() == 3; }));
    // Ann takes back her cached events of that code; Bob's stays.
    send(a, PropertiesKeys::NetworkItemInstance, {},
         kx_NexoNetwork::EventsAll(EventCaching::RemoveFromRoomCache));
    // Sent after the removal, so it stays. The cache now holds Bob's 3 and Ann's 4, in that order.
    send(a, PropertiesKeys::NetworkItemInstance, {{"i", 4}},
         kx_NexoNetwork::EventsAll(EventCaching::AddToRoomCache));
    ASSERT_TRUE(until([&] { return bob.stamps.size() == 4; })) << "removing delivers nothing";
    // Time passes and the master changes before the late joiner comes.
    for (int i = 0; i < 30; ++i) step();
    a.client().setMasterClient(b.client().localActor());
    ASSERT_TRUE(until([&] { return b.client().isMasterClient(); }));

    Peer cara(service, "Cara");
    Heard car;
    // Registered before joining, so the handler is in place when the cached events come in.
    cara.facade->AddCallback(PropertiesKeys::NetworkItemInstance,
                             kx_NexoNetwork::EventCallback::Bind<&Heard::onChat>(&car));
    join(cara);
    ASSERT_TRUE(untilAll([&] { return car.log.size() == 2; }));
    EXPECT_EQ(car.log[0], "chat {i=3}");
    EXPECT_EQ(car.log[1], "chat {i=4}");
    for (std::size_t k = 0; k < 2; ++k) {
        // Bob heard 1, 2, 3 and 4 live, while Cara gets only 3 and 4. Her entry 0 therefore
        // matches his entry 2, and her entry 1 his entry 3.
        const MessageInfo& live = bob.stamps[k + 2];
        const MessageInfo& replay = car.stamps[k];
        EXPECT_TRUE(replay.replayed);
        EXPECT_FALSE(live.replayed);
        EXPECT_EQ(replay.sender, live.sender);
        EXPECT_EQ(replay.serverTime, live.serverTime);
        EXPECT_EQ(replay.senderWasMaster, live.senderWasMaster);
    }
    EXPECT_EQ(car.stamps[0].sender, b.client().localActor());
    // Bob is master by the time Cara joins, but he was not when he sent this event.
    EXPECT_FALSE(car.stamps[0].senderWasMaster);
    EXPECT_EQ(car.stamps[1].sender, a.client().localActor());
    EXPECT_TRUE(car.stamps[1].senderWasMaster) << "Ann was the master when she sent it";

    // After the replay, events are live again.
    send(a, PropertiesKeys::NetworkItemInstance, {{"i", 5}});
    ASSERT_TRUE(untilAll([&] { return car.log.size() == 3; }));
    EXPECT_FALSE(car.stamps[2].replayed);
}

TEST_F(NexoFacade, KillFeedEventsGoToTheKillFeedOnlyAndAreDroppedWithoutOne) {
    Heard heard;
    auto cb = kx_NexoNetwork::EventCallback::Bind<&Heard::onOther>(&heard);
    b.facade->AddCallback(PropertiesKeys::KillFeedEvent, cb);
    {
        engine::World::Scope scope(a.world);
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent, {{"k", 1}});
    }
    // That something does not happen cannot be awaited, so the test runs a fixed 20 steps and then
    // looks.
    for (int i = 0; i < 20; ++i) step();
    EXPECT_TRUE(heard.log.empty()) << "registered callbacks are not consulted for the kill feed";
    {
        engine::World::Scope scope(b.world);
        // The receiver is set for the world in scope, here Bob's, and takes the place of the
        // code's registered callbacks.
        kx_NexoNetwork::SetKillFeedReceiver(
            kx_NexoNetwork::EventCallback::Bind<&Heard::onChat>(&heard));
    }
    {
        engine::World::Scope scope(a.world);
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent, {{"k", 2}});
    }
    ASSERT_TRUE(until([&] { return heard.log.size() == 1; }));
    // Only k=2 is there: the earlier event was dropped and not stored until a receiver was set.
    EXPECT_EQ(heard.log[0], "chat {k=2}");
    EXPECT_EQ(heard.stamps[0].sender, a.client().localActor());
}

TEST_F(NexoFacade, OnlyTheMasterClientsKickIsHonoured) {
    {
        engine::World::Scope scope(b.world);  // Bob is not the master
        kx_NexoNetwork::KickPlayer(*a.client().localPlayer());
    }
    for (int i = 0; i < 20; ++i) step();
    EXPECT_TRUE(a.client().inRoom());
    // The warning is in Ann's log and not in Bob's: the request is turned down in the world of the
    // player who was to be kicked.
    EXPECT_TRUE(
        a.world.log().contains(engine::LogLevel::Warning, "only the master client can kick"));
    {
        engine::World::Scope scope(a.world);
        kx_NexoNetwork::KickPlayer(*b.client().localPlayer());
    }
    ASSERT_TRUE(until([&] { return !b.client().inRoom(); }));
    engine::World::Scope scope(b.world);
    // The kicked player's own preferences keep the mark after the room is gone, so they are read
    // with Bob's world in scope.
    EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey), 1);
}

TEST_F(NexoFacade, CallbacksBecomeStaticEventsWithTheWritersStamp) {
    std::vector<std::string> seen;
    std::vector<MessageInfo> stamps;
    auto onProps = [&](const Player& p, const NetTable& t, const MessageInfo& i) {
        seen.push_back(p.nickName + " " + NetValue(t).toString());
        stamps.push_back(i);
    };
    auto onRoom = [&](const NetTable& t, const MessageInfo& i) {
        seen.push_back("room " + NetValue(t).toString());
        stamps.push_back(i);
    };
    // This event brings no stamp, so it adds to seen alone. From here on the two lists would no
    // longer line up, which is why the master change is tested last.
    auto onMaster = [&](const Player& p) { seen.push_back("master " + p.nickName); };
    {
        engine::World::Scope scope(b.world);
        // Though static, these events are kept for the world in scope. Subscribing in Bob's world
        // lets him observe what Ann writes.
        kx_NexoCallbacks::PlayerPropertiesUpdate +=
            kx_Delegate<const Player&, const NetTable&, const MessageInfo&>::Of(onProps);
        kx_NexoCallbacks::RoomPropertiesUpdate +=
            kx_Delegate<const NetTable&, const MessageInfo&>::Of(onRoom);
        kx_NexoCallbacks::MasterClientSwitched += kx_Delegate<const Player&>::Of(onMaster);
    }
    {
        engine::World::Scope scope(a.world);
        kx_ExtensionsNet::PostKill(a.client().localPlayer(), 2);
    }
    ASSERT_TRUE(until([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0], "Ann {Kills=2}");
    EXPECT_EQ(stamps[0].sender, a.client().localActor());
    EXPECT_TRUE(stamps[0].senderWasMaster);

    // Bob's own write also comes back to his subscribers, stamped with his number and without the
    // master mark.
    b.client().setRoomProperties({{"rTs2", 1}});  // any client may add team score
    ASSERT_TRUE(until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], "room {rTs2=1}");
    EXPECT_EQ(stamps[1].sender, b.client().localActor());
    EXPECT_FALSE(stamps[1].senderWasMaster);
    a.client().setRoomProperties({{"rTs1", 4}});
    ASSERT_TRUE(until([&] { return seen.size() == 3; }));
    EXPECT_EQ(stamps[2].sender, a.client().localActor());
    EXPECT_TRUE(stamps[2].senderWasMaster);

    // With Ann gone, Bob is the only player left and becomes master.
    a.client().leaveRoom();
    ASSERT_TRUE(until([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen[3], "master Bob");
}

TEST_F(NexoFacade, HelpersAndAccessorsReadTheRoom) {
    engine::World::Scope scope(b.world);
    const Player* bob = b.client().localPlayer();
    // The two readers answer differently for a player without a team: the helper gives All, the
    // extension gives None. Swapping one for the other changes what callers see.
    EXPECT_EQ(b.probe->GetTeamEnum(bob), Team::All) << "no Team yet";
    EXPECT_EQ(kx_ExtensionsNet::GetPlayerTeam(bob), Team::None);
    kx_ExtensionsNet::SetPlayerTeam(bob, Team::Team2);
    EXPECT_EQ(b.probe->GetTeamEnum(b.client().localPlayer()), Team::Team2)
        << "own writes read back at once";
    EXPECT_EQ(b.probe->myTeam(), "Team2");
    kx_ExtensionsNet::PostScore(b.client().localPlayer(), 150);
    EXPECT_EQ(kx_ExtensionsNet::GetPlayerScore(b.client().localPlayer()), 150);
    // Player 1 is Ann. The write is refused in Bob's world, so she still has no team when Team2 is
    // counted below.
    kx_ExtensionsNet::SetPlayerTeam(b.client().room()->player(1),
                                    Team::Team1);  // not ours: refused here
    EXPECT_TRUE(b.world.log().contains(engine::LogLevel::Warning,
                                       "can only be written by their own client"));

    // This first read also fills the helper's cached mode, which the checks after the change
    // depend on.
    EXPECT_EQ(b.probe->GetGameMode(), GameMode::TDM);
    {
        engine::World::Scope sa(a.world);
        a.client().setRoomProperties({{"rGm", "FFA"}, {"rTs1", 3}});
    }
    // Mode and score are written in one call, so once the score has arrived the new mode can be
    // checked too.
    ASSERT_TRUE(
        until([&] { return kx_ExtensionsNet::GetRoomScore(b.client().room(), Team::Team1) == 3; }));
    EXPECT_EQ(b.probe->GetGameMode(), GameMode::TDM) << "cached after the first read";
    EXPECT_EQ(b.probe->GetGameModeUpdated(), GameMode::FFA);
    EXPECT_TRUE(b.probe->isOneTeamModeUpdate());
    // Adds to the score and does not replace it: 3 is already there, 2 is given, and 5 is read
    // back.
    kx_ExtensionsNet::SetTeamScore(b.client().room(), Team::Team1, 2);
    EXPECT_EQ(kx_ExtensionsNet::GetRoomScore(b.client().room(), Team::Team1), 5);
    EXPECT_EQ(b.probe->GetPlayersInTeam("Team2").size(), 1u);
    EXPECT_EQ(b.probe->LocalName(), "Bob");

    b.client().setPlayerProperties({{"UserRole", "[KX]"}});
    // A role is put in bold before the name. Ann has none, so hers is the bare nickname.
    EXPECT_EQ(kx_ExtensionsNet::NickNameAndRole(b.client().localPlayer()), "<b>[KX]</b> Bob");
    EXPECT_EQ(kx_ExtensionsNet::NickNameAndRole(b.client().room()->player(1)), "Ann");

    // Built after the mode was changed, so it reads FFA and not the TDM the room started with. The
    // scene name comes from rLn and the displayed map name from rCsn.
    KorvoRoomInfo info(*b.client().room());
    EXPECT_EQ(info.sceneName, "Warehouse");
    EXPECT_EQ(info.mapName, "The Warehouse");
    EXPECT_EQ(info.gameMode, GameMode::FFA);
    EXPECT_EQ(info.goal, 50);
    EXPECT_EQ(info.maxPlayers, 8);
    EXPECT_EQ(info.roundStyle, RoundStyle::OneMacht);
    EXPECT_TRUE(info.withBots);
    EXPECT_FALSE(info.isPrivate());
    // A room without any properties can still be turned into a record; the absent key is reported
    // as an error in the log.
    Room bare;
    bare.name = "bare";
    KorvoRoomInfo missing(bare);
    EXPECT_TRUE(
        b.world.log().contains(engine::LogLevel::Error, "Room 'bare' has no property 'rG'"));
}

TEST_F(NexoFacade, OfflineEventsAreDeliveredLocallyAtOnce) {
    connections::LocalServices unused;
    Peer solo(unused, "Offline Player");
    engine::World::Scope scope(solo.world);
    Client& c = solo.client();
    ASSERT_TRUE(c.setOfflineMode(true));
    // Only the world is stepped in this test. The service is never advanced, so nothing here can
    // depend on it.
    solo.world.step();
    c.createRoom("Offline Room", {});
    solo.world.step();
    ASSERT_TRUE(c.inRoom());
    Heard heard;
    solo.facade->AddCallback(PropertiesKeys::KillStreakEvent,
                             kx_NexoNetwork::EventCallback::Bind<&Heard::onOther>(&heard));
    ASSERT_TRUE(kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillStreakEvent, {{"a", 1}}));
    // No step lies between the send and this check, so the handler must have run inside the call.
    EXPECT_EQ(heard.log.size(), 1u);
}

}  // namespace
