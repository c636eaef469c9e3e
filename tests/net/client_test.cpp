// The client on its own: offline rooms, the paused message queue, the shared clock and
// the order of its own property writes against others'.
#include <gtest/gtest.h>

#include "platform/net/loopback_transport.h"
#include "platform/net/protocol.h"
#include "platform/net/wire.h"
#include "tests/net/test_client.h"

namespace net::test {
namespace {

// Plays whole client sessions inside one process and checks them through a Recorder listener and
// the room state each client holds. Tests with a bare Client call service() themselves to move it
// on, while those with a Scenario let its connect, room, settle and until calls drive the peers.
// The parameterised suite repeats its tests on each transport listed by scenarioTransports(), and
// loopback() serves the tests that need just one. FutureServer stands in for a real server with
// one fixed reply, so a refused connection can be tested without a room.
const ScenarioTransport& loopback() {
    static const ScenarioTransport t{"Loopback", makeLoopbackEnv};
    return t;
}

TEST(ClientOffline, LocalRoomDeliversEventsAndCallsAtOnce) {
    ClientSettings s;
    s.nickname = "Offline Player";
    // The link factory is left empty because this test runs offline; the version test further down
    // shows a real one.
    Client c(s, {});
    Recorder rec;
    c.addListener(&rec);
    ASSERT_TRUE(c.setOfflineMode(true));
    c.service();
    EXPECT_TRUE(rec.saw("master"));
    RoomOptions o;
    o.customRoomProperties = {{"rGm", "FFA"}};
    ASSERT_TRUE(c.createRoom("Offline Room", o));
    c.service();
    ASSERT_TRUE(c.inRoom());
    EXPECT_TRUE(c.isMasterClient());
    EXPECT_EQ(c.room()->customProperties.at("rGm"), NetValue("FFA"));

    RaiseEventOptions all;
    // The default receivers are the others, so All must be asked for if the sender is to hear its
    // own event.
    all.receivers = ReceiverGroup::All;
    ASSERT_TRUE(c.raiseEvent(106, NetTable{{"m", "hi"}}, all));
    ASSERT_EQ(rec.events.size(), 1u) << "delivered inside the call";
    EXPECT_EQ(rec.events[0].info.sender, 1);
    ASSERT_TRUE(c.raiseEvent(7, {}, RaiseEventOptions{}));  // others: nobody offline
    EXPECT_EQ(rec.events.size(), 1u);

    auto obj = c.instantiate("Player", {}, {}, {NetValue("Team1")});
    ASSERT_TRUE(obj);
    EXPECT_TRUE(c.isMine(obj->viewId));
    ASSERT_TRUE(c.rpc(obj->viewId, "RPCMatchState", {NetValue(2)}, RpcTarget::All));
    // With nobody else in the room this call succeeds but runs nowhere, so the count below is 1,
    // not 2.
    ASSERT_TRUE(c.rpc(obj->viewId, "Skipped", {}, RpcTarget::Others));
    ASSERT_EQ(rec.rpcs.size(), 1u);
    ASSERT_TRUE(c.setPlayerProperties({{"Kills", 1}}));
    EXPECT_EQ(c.localPlayer()->customProperties.at("Kills"), NetValue(1));
    // This is true only if both calls succeed, so a refusal by either one satisfies the check.
    EXPECT_FALSE(c.setOfflineMode(true) && c.connect())
        << "no second connection while offline and connected";
}

TEST(ClientOffline, RefusedWhileConnected) {
    Scenario s(loopback());
    auto& a = s.add("Ann");
    ASSERT_TRUE(s.connect(a));
    EXPECT_FALSE(a->setOfflineMode(true));
}

class ClientOverTransports : public ::testing::TestWithParam<ScenarioTransport> {};

TEST_P(ClientOverTransports, PausedQueueHoldsMessagesUntilResumed) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    ASSERT_TRUE(s.room("r", a, {&b}));
    // Paused only after the room is joined, so that joining itself is not held back.
    b->setMessageQueueRunning(false);
    RaiseEventOptions o;
    for (std::uint8_t code : {1, 2, 3}) ASSERT_TRUE(a->raiseEvent(code, {}, o));
    ASSERT_TRUE(a->setRoomProperties({{"rLn", "Map"}}));
    // Leaves ample time for arrival, so an empty list means the messages are held and not still on
    // their way.
    s.settle(200);
    EXPECT_TRUE(b.rec.events.empty());
    EXPECT_TRUE(b->inRoom()) << "the connection stays up while paused";
    b->setMessageQueueRunning(true);
    s.settle(10);
    ASSERT_EQ(b.rec.events.size(), 3u);
    EXPECT_EQ(b.rec.events[2].code, 3);
    EXPECT_EQ(b->room()->customProperties.at("rLn"), NetValue("Map"));
}

TEST(ClientClock, ServerTimeIsSharedAndPingMeasured) {
    Scenario s(loopback());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    ASSERT_TRUE(s.room("r", a, {&b}));
    s.settle(1500);
    // Each client works out the server time for itself, so a gap of 3 either way is accepted.
    EXPECT_LE(std::abs(serverTimeDiff(a->serverTimeMs(), b->serverTimeMs())), 3);
    EXPECT_GE(a->ping(), 3);  // two 2 ms hops
    EXPECT_LE(a->ping(), 10);
}

TEST_P(ClientOverTransports, OwnWritesAreNotUndoneByTheirEchoes) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    ASSERT_TRUE(s.room("r", a, {&b}));
    for (int i = 1; i <= 5; ++i) {
        // Writes follow one another faster than their echoes need to settle. If the echo of write
        // 1 were applied after write 2, the property would fall back from 2 to 1 and the check
        // below would fail.
        ASSERT_TRUE(a->setRoomProperties({{"rTs1", i}}));
        s.serviceAll();
        s.env().step(1);
        EXPECT_EQ(a->room()->customProperties.at("rTs1"), NetValue(i)) << "write " << i;
    }
    // A client that ignored every incoming write to this key would pass the loop above, but it
    // would never see Bob's 100.
    ASSERT_TRUE(b->setRoomProperties({{"rTs1", 100}}));
    ASSERT_TRUE(s.until([&] { return a->room()->customProperties.at("rTs1") == NetValue(100); }));
    s.settle(30);
    EXPECT_EQ(b->room()->customProperties.at("rTs1"), NetValue(100));
}

// The last argument turns the transport's name into the test's suffix, so names must be unique and
// made of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Transports, ClientOverTransports,
                         ::testing::ValuesIn(scenarioTransports()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace net::test

namespace net::test {
namespace {

// A server of a newer protocol that welcomes everybody.
struct FutureServer : ServerReceiver {
    ServerSender* sender = nullptr;
    void onConnected(ConnectionId, const std::string&, std::uint64_t) override {}
    void onReceived(ConnectionId who, std::span<const std::uint8_t>, Delivery,
                    std::uint64_t) override {
        std::vector<std::uint8_t> welcome;
        // The header announces four values, so exactly four must follow. The version is one above
        // the client's own.
        WireWriter(welcome)
            .array(4)
            .u(std::uint8_t(MsgType::Welcome))
            .u(kProtocolVersion + 1)
            .u(0)
            .str("eu");
        sender->send(who, welcome, Delivery::Reliable);
    }
    void onDisconnected(ConnectionId, CloseReason, std::uint64_t) override {}
    void tick(std::uint64_t) override {}
};

TEST(ClientVersion, AServerOfAnotherProtocolIsLeftWithAReason) {
    LoopbackNetwork network;
    FutureServer server;
    server.sender = &network;
    network.attach(server);
    ClientSettings s;
    // The client reads the network's simulated time, so both move together. The lambdas hold the
    // network by reference, which is why it is declared first.
    s.clock = [&] { return network.now(); };
    Client c(s, [&] { return network.createLink(); });
    Recorder rec;
    c.addListener(&rec);
    ASSERT_TRUE(c.connect());
    // At most 20 rounds: if no cause is ever reported, the check below fails instead of the test
    // hanging.
    for (int i = 0; i < 20 && rec.cause == DisconnectCause::None; ++i) {
        c.service();
        network.advance(5);
    }
    EXPECT_EQ(rec.cause, DisconnectCause::ProtocolMismatch);
    EXPECT_NE(rec.causeMessage.find("protocol version"), std::string::npos);
    EXPECT_FALSE(rec.saw("master"));
}

}  // namespace
}  // namespace net::test
