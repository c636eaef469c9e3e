// The connection provider of each World on the in-process services: the room ticket
// reaches the room, chat and voice services at connect, a ticket runs out on the simulated
// calendar, a destroyed listener lets go of its client, and without routes nothing
// connects.
#include "platform/connections/connection_provider.h"

#include <gtest/gtest.h>

#include "platform/connections/local_services.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/calendar.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"
#include "platform/net/views/network_service.h"

namespace {

using connections::ConnectionProvider;
using connections::LocalServices;

// A chat panel and voice panel in one behaviour, as a lobby screen would be.
struct Panel : engine::Behaviour, chat::ChatListener, voice::VoiceListener {
    int chatCallbacks = 0;
    // Set on the first connection and not cleared by onDisconnected, so it says that the chat
    // client got through once, not that it is still connected.
    bool chatConnected = false;
    std::vector<std::string> voiceRefusals;
    void debugReturn(chat::DebugLevel, const std::string&) override { ++chatCallbacks; }
    void onDisconnected() override { ++chatCallbacks; }
    void onConnected() override {
        ++chatCallbacks;
        chatConnected = true;
    }
    void onChatStateChange(chat::ChatState) override { ++chatCallbacks; }
    void onGetMessages(const std::string&, const std::vector<std::string>&,
                       const std::vector<chat::ChatValue>&) override {
        ++chatCallbacks;
    }
    void onPrivateMessage(const std::string&, const chat::ChatValue&, const std::string&) override {
    }
    void onSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override {}
    void onUnsubscribed(const std::vector<std::string>&) override {}
    void onStatusUpdate(const std::string&, int, bool, const chat::ChatValue&) override {}
    void onUserSubscribed(const std::string&, const std::string&) override {}
    void onUserUnsubscribed(const std::string&, const std::string&) override {}
    // Reasons pile up in order of arrival; a test waits for the list to be non-empty before it
    // reads entry 0.
    void onRefused(const std::string& reason) override { voiceRefusals.push_back(reason); }
};

// One participant with a World of its own. Two Players share just the LocalServices they are
// given, so whatever passes between them goes through those services. The panel belongs to its
// World, and the pointer dangles once the game object is destroyed.
struct Player {
    engine::World world;
    Panel* panel = nullptr;
    Player(LocalServices& services, const std::string& name)
        : world(engine::WorldOptions::ForTest(name)) {
        // The World is current just for this constructor. A test that later needs a current World
        // opens its own Scope.
        engine::World::Scope scope(world);
        ConnectionProvider::Of(world).setRoutes(connections::ServiceRoutes::Local(services));
        panel = &engine::GameObject::Create(world, "panel").AddComponent<Panel>();
    }
    ConnectionProvider& provider() { return ConnectionProvider::Of(world); }
    // The ticket is not part of these settings: the provider holds it, so a test calls
    // setRoomTicket before it asks for the room client.
    net::Client& room(const std::string& nick) {
        net::ClientSettings s;
        s.nickname = s.userId = nick;
        return provider().room(s);
    }
};

class Connections : public ::testing::Test {
  protected:
    // Declared ahead of services because members are initialised in declaration order and the
    // lambda below reads backend.publicKey.
    identity::KeyPair backend = identity::KeyPair::generate();
    LocalServices services{[this] {
        connections::LocalServicesOptions o;
        o.ticketKey = backend.publicKey;
        return o;
    }()};
    // The Worlds that until() steps. A Player missing from this list stands still, and conditions
    // on it would not come true.
    std::vector<Player*> players;

    // Signs with the secret half of the key whose public half the services hold. The account id
    // comes from the nick, "acct-Ann" for Ann. expiresAt is in Unix seconds and has to be taken
    // from the clock the services go by: the wall clock, or the calendar after setUnixClock.
    std::string ticket(const std::string& nick, std::int64_t expiresAt) const {
        return identity::sign(identity::RoomTicket{"acct-" + nick, nick, 0, expiresAt},
                              backend.secretKey);
    }
    static std::int64_t wallSeconds() {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }
    // Checks before each round, so a condition that already holds moves no time. It gives up after
    // 200 rounds, which is 200 * 0.02 = 4 seconds for each World, and the last check covers what
    // round 200 brought about. Nothing sleeps, so a failing wait ends quickly.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            if (done()) return true;
            // Both sides have to move: the services work in advance(), the players in step().
            services.advance(20);
            for (Player* p : players) p->world.step(0.02f);
        }
        return done();
    }
};

TEST_F(Connections, TheRoomTicketReachesRoomChatAndVoiceAtConnect) {
    Player ann(services, "Ann"), bob(services, "Bob");
    players = {&ann, &bob};
    ann.provider().setRoomTicket(ticket("Ann", wallSeconds() + 3600));  // Bob is a guest

    net::Client& annRoom = ann.room("Ann");
    net::Client& bobRoom = bob.room("Bob");
    ASSERT_TRUE(annRoom.connect());
    ASSERT_TRUE(bobRoom.connect());
    ASSERT_TRUE(
        until([&] { return annRoom.isConnectedAndReady() && bobRoom.isConnectedAndReady(); }));
    EXPECT_EQ(annRoom.nickname(), "Ann");
    // Bob asked for plain "Bob"; without a ticket the name comes back with the guest prefix.
    EXPECT_EQ(bobRoom.nickname(), "Guest-Bob");
    EXPECT_EQ(ann.world.service<net::NetworkService>().client(), &annRoom)
        << "the World's one room client, the one the facade reads";

    // No ticket is passed here either. That Ann is no guest in chat shows that the provider handed
    // it on.
    chat::ChatClient& annChat = ann.provider().chat(*ann.panel, "korvo", "1.0", "Ann");
    chat::ChatClient& bobChat = bob.provider().chat(*bob.panel, "korvo", "1.0", "Bob");
    ASSERT_TRUE(until([&] { return ann.panel->chatConnected && bob.panel->chatConnected; }));
    EXPECT_EQ(annChat.userId(), "Ann");
    EXPECT_FALSE(annChat.isGuest());
    EXPECT_TRUE(bobChat.isGuest());

    // Ann must be in the room before Bob joins it by name, and both must be seated before voice
    // starts. Otherwise Bob's refusal could simply mean that he had not arrived yet.
    annRoom.createRoom("arena", {});
    ASSERT_TRUE(until([&] { return annRoom.inRoom(); }));
    bobRoom.joinRoom("arena");
    ASSERT_TRUE(until([&] { return bobRoom.inRoom(); }));
    voice::VoiceClient& annVoice = ann.provider().voice(*ann.panel, "Ann");
    // Bob gives the very id his room client reports, so the refusal below does not come from a
    // mistyped name.
    voice::VoiceClient& bobVoice = bob.provider().voice(*bob.panel, bobRoom.userId());
    annVoice.enterRoom("arena", true);
    bobVoice.enterRoom("arena", true);
    ASSERT_TRUE(until([&] { return annVoice.isJoined() && !bob.panel->voiceRefusals.empty(); }));
    EXPECT_EQ(bob.panel->voiceRefusals[0], "not in room arena")
        << "a guest's voice connection cannot be tied to its room seat";
}

TEST_F(Connections, ATicketRunsOutOnTheSimulatedCalendar) {
    Player ann(services, "Ann");
    players = {&ann};
    engine::Calendar& calendar = ann.world.service<engine::Calendar>();
    // From here the services read Ann's calendar, so advancing it ages the ticket without any real
    // waiting.
    services.setUnixClock(calendar.unixSecondsSource());
    ann.provider().setRoomTicket(ticket("Ann", calendar.unixSeconds() + 600));

    // The same ticket is accepted first, which leaves the passing of time as the reason for the
    // later refusal.
    net::Client& first = ann.room("Ann");
    ASSERT_TRUE(first.connect());
    ASSERT_TRUE(until([&] { return first.isConnectedAndReady(); }));
    first.disconnect();
    ASSERT_TRUE(until([&] { return first.state() == net::ClientState::Disconnected; }));

    // The ticket was made for the calendar's time plus 600, so this step brings the clock at least
    // to the expiry second.
    calendar.advance(std::chrono::seconds(600));
    net::Client& later = ann.room("Ann");
    // connect() still succeeds with the expired ticket, since the service refuses it afterwards.
    // The wait is therefore on refusalCode, which stays Ok until the answer comes.
    ASSERT_TRUE(later.connect());
    ASSERT_TRUE(until([&] { return later.refusalCode() != net::ErrorCode::Ok; }));
    EXPECT_EQ(later.refusalCode(), net::ErrorCode::TicketRefused);
    EXPECT_EQ(later.disconnectMessage(), "ticket expired");
}

TEST_F(Connections, ADestroyedListenerLetsGoOfItsClients) {
    Player ann(services, "Ann");
    players = {&ann};
    // The returned references are not kept, because these clients go away together with the panel.
    ann.provider().chat(*ann.panel, "korvo", "1.0", "Ann");
    ann.provider().voice(*ann.panel, "Ann");
    ASSERT_TRUE(until([&] { return ann.panel->chatConnected; }));
    engine::World::Scope scope(ann.world);
    engine::Destroy(ann.panel->gameObject());
    ann.world.step(0.02f);  // destroyed at the end of this frame
    ann.world.step(0.02f);
    // The two steps above moved the World alone. The provider has already dropped its clients
    // while the chat server, not advanced, still counts Ann; until() then advances the services
    // and the count falls to 0.
    EXPECT_EQ(ann.provider().chatClient(), nullptr);
    EXPECT_EQ(ann.provider().voiceClient(), nullptr);
    EXPECT_EQ(services.chatServer().stats().signedIn, 1u) << "not yet heard the goodbye";
    ASSERT_TRUE(until([&] { return services.chatServer().stats().signedIn == 0; }));
}

TEST_F(Connections, WithoutRoutesNothingConnects) {
    engine::World world(engine::WorldOptions::ForTest("nowhere"));
    engine::World::Scope scope(world);
    auto& panel = engine::GameObject::Create(world, "panel").AddComponent<Panel>();
    // setRoutes is not called on this provider, which is the whole setup of the case.
    ConnectionProvider& provider = ConnectionProvider::Of(world);
    net::ClientSettings s;
    s.nickname = "Ann";
    // Without a route the failure is immediate: connect() itself returns false, and there is no
    // refusal to wait for.
    EXPECT_FALSE(provider.room(s).connect());
    EXPECT_TRUE(world.log().contains(engine::LogLevel::Error, "No route to the room"));
    EXPECT_TRUE(provider.room(s).setOfflineMode(true)) << "offline play needs no route";
    // chat() returns a client even when it cannot connect, so callers learn of the failure from
    // its state and cause rather than from a missing object.
    chat::ChatClient& chat = provider.chat(panel, "korvo", "1.0", "Ann");
    EXPECT_EQ(chat.state(), chat::ChatState::Uninitialized);
    EXPECT_EQ(chat.disconnectedCause(), chat::DisconnectCause::ConnectFailed);
    EXPECT_FALSE(provider.voice(panel, "Ann").isConnected());
}

}  // namespace
