// The ENet transport under a recording core: connections, deliveries, close reasons,
// timeouts and the datagrams it must drop, all on 127.0.0.1.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/net/enet/enet_client_link.h"
#include "platform/net/enet/enet_runtime.h"
#include "platform/net/enet/enet_server_transport.h"
#include "platform/net/enet/enet_wire.h"

namespace net {
namespace {

// Echoes every message back to its sender with the same delivery and records what it saw.
class EchoCore : public ServerReceiver {
  public:
    // Not owned, and used by onReceived without a null check, so it must be set before the first
    // message arrives; SetUp does so.
    ServerSender* sender = nullptr;
    // In order of arrival and never shortened when a connection ends, so connected[0] stays the
    // first link a test connected.
    std::vector<ConnectionId> connected;
    // Holds an entry only once a connection has ended, so count(id) == 1 is how the tests wait for
    // a close.
    std::map<ConnectionId, CloseReason> disconnected;
    std::vector<std::pair<std::vector<std::uint8_t>, Delivery>> received;

    void onConnected(ConnectionId who, const std::string&, std::uint64_t) override {
        connected.push_back(who);
    }
    void onReceived(ConnectionId who, std::span<const std::uint8_t> bytes, Delivery delivery,
                    std::uint64_t) override {
        // The span is only a view of the transport's bytes, so they are copied for checks made
        // after the callback. The echo is sent from inside the callback, which the transport has
        // to allow.
        received.emplace_back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), delivery);
        sender->send(who, bytes, delivery);
    }
    void onDisconnected(ConnectionId who, CloseReason reason, std::uint64_t) override {
        disconnected[who] = reason;
    }
    void tick(std::uint64_t) override {}
};

class EnetTransportTest : public ::testing::Test {
  protected:
    EnetServerOptions options() {
        EnetServerOptions o;
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the real one
        // is read back through port().
        o.listen = "127.0.0.1:0";
        o.maxMessageBytes = 1024;
        // The timeouts are short so that a lost client is noticed well within the two seconds
        // pumpUntil allows. The defaults could outlast it.
        o.timeoutMinMs = 300;
        o.timeoutMaxMs = 600;
        return o;
    }

    void SetUp() override {
        server = std::make_unique<EnetServerTransport>(options());
        // The core gets its sender and is attached before the socket opens, so no message can find
        // it half set up. The port is known only after open has succeeded.
        core.sender = server.get();
        server->attach(kRoomService, core);
        std::string error;
        ASSERT_TRUE(server->open(error)) << error;
        address = "127.0.0.1:" + std::to_string(server->port());
    }

    // Services both ends until `done` holds; false after two seconds.
    bool pumpUntil(const std::function<bool()>& done, std::vector<EnetClientLink*> links = {}) {
        // Everything runs on this one thread: the server moves only in serviceOnce and a client
        // only in poll. A link left out of `links` therefore receives nothing meanwhile. `done` is
        // checked after each pass, so at least one pass runs even when it already holds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            server->serviceOnce(1);
            for (auto* link : links) link->poll(events[link]);
            if (done()) return true;
        }
        return false;
    }

    bool connectLink(EnetClientLink& link) {
        // The client hears back before the server has seen the handshake's last step.
        const auto before = core.connected.size();
        // connect only starts the handshake; pumping finishes it. Links should be connected one at
        // a time, because the wait accepts any new connection as this link's, and the tests rely
        // on the order for their ids.
        if (!link.connect(address)) return false;
        return pumpUntil(
            [&] { return link.state() == LinkState::Connected && core.connected.size() > before; },
            {&link});
    }

    static bool has(const std::vector<LinkEvent>& list, LinkEvent::Kind kind) {
        for (const auto& e : list)
            if (e.kind == kind) return true;
        return false;
    }

    // Declared before the server so that it is destroyed after it: the transport was given a
    // reference to this core.
    EchoCore core;
    std::unique_ptr<EnetServerTransport> server;
    std::string address;
    // Keyed by the link's address, one list for each link that pumpUntil polls.
    std::map<EnetClientLink*, std::vector<LinkEvent>> events;
};

TEST_F(EnetTransportTest, EveryDeliveryKindRoundTripsOnItsOwnChannel) {
    EnetClientLink link;
    ASSERT_TRUE(connectLink(link));
    ASSERT_EQ(core.connected.size(), 1u);
    const std::vector<std::uint8_t> reliable{1, 2, 3};
    const std::vector<std::uint8_t> unreliable{4, 5};
    const std::vector<std::uint8_t> sequenced{6};
    link.send(reliable, Delivery::Reliable);
    link.send(unreliable, Delivery::Unreliable);
    link.send(sequenced, Delivery::UnreliableSequenced);
    // Waiting for three echoes covers both directions, so by then the server's core has seen all
    // three messages too.
    ASSERT_TRUE(pumpUntil(
        [&] {
            int n = 0;
            for (const auto& e : events[&link]) n += e.kind == LinkEvent::Kind::Received;
            return n == 3;
        },
        {&link}));
    ASSERT_EQ(core.received.size(), 3u);
    // The three messages travel on different channels, so their order of arrival is not fixed.
    // They are matched by delivery kind instead.
    std::map<Delivery, std::vector<std::uint8_t>> byKind;
    for (const auto& [bytes, delivery] : core.received) byKind[delivery] = bytes;
    EXPECT_EQ(byKind[Delivery::Reliable], reliable);
    EXPECT_EQ(byKind[Delivery::Unreliable], unreliable);
    EXPECT_EQ(byKind[Delivery::UnreliableSequenced], sequenced);
    EXPECT_EQ(server->stats().messagesIn, 3u);
    EXPECT_EQ(server->stats().messagesOut, 3u);
    // Message bytes only, without ENet's framing: 3 + 2 + 1 = 6.
    EXPECT_EQ(server->stats().bytesIn, 6u);
    EXPECT_EQ(server->stats().relayDelay.count(), 3u);
    // Measured on this link, not ENet's 500 ms starting guess.
    EXPECT_LT(link.roundTripMs(), 100);
}

TEST_F(EnetTransportTest, IdenticalSendsToSeveralPeersAllArrive) {
    // The transport shares one packet between identical consecutive sends.
    EnetClientLink a, b;
    ASSERT_TRUE(connectLink(a));
    ASSERT_TRUE(connectLink(b));
    const std::vector<std::uint8_t> message{9, 9, 9, 9};
    // The first two sends carry equal bytes to different peers and may share a packet. The third
    // differs and must not reuse it, so b has to end up with both messages, in order, and a with
    // just one.
    server->send(core.connected[0], message, Delivery::Reliable);
    server->send(core.connected[1], message, Delivery::Reliable);
    server->send(core.connected[1], std::vector<std::uint8_t>{7}, Delivery::Reliable);
    std::vector<std::vector<std::uint8_t>> gotA, gotB;
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (auto* link : {&a, &b}) {
                for (auto& e : events[link])
                    if (e.kind == LinkEvent::Kind::Received)
                        (link == &a ? gotA : gotB).push_back(e.bytes);
                // Emptied after each pass; otherwise an event still in the list would be collected
                // again on the next one and the counts would overshoot.
                events[link].clear();
            }
            return gotA.size() == 1 && gotB.size() == 2;
        },
        {&a, &b}));
    EXPECT_EQ(gotA[0], message);
    EXPECT_EQ(gotB[0], message);
    EXPECT_EQ(gotB[1], std::vector<std::uint8_t>{7});
}

TEST_F(EnetTransportTest, CloseReasonsReachTheOtherSide) {
    EnetClientLink leaver, refused;
    ASSERT_TRUE(connectLink(leaver));
    ASSERT_TRUE(connectLink(refused));
    // The links were connected one after the other, so the ids follow the same order.
    const ConnectionId leaverId = core.connected[0], refusedId = core.connected[1];

    // The leaving side is disconnected at once, without waiting for an answer. The server learns
    // of it only when it is serviced, so the pump needs no link.
    leaver.disconnect();
    EXPECT_EQ(leaver.state(), LinkState::Disconnected);
    ASSERT_TRUE(pumpUntil([&] { return core.disconnected.count(leaverId) == 1; }));
    EXPECT_EQ(core.disconnected[leaverId], CloseReason::ClientLeft);

    // A close started by the server is reported on both sides with the same reason: the client
    // gets it in its last event and the core gets it through onDisconnected. Each is waited for
    // separately, because they need not happen in the same pass.
    server->close(refusedId, CloseReason::ProtocolMismatch);
    ASSERT_TRUE(pumpUntil([&] { return refused.state() == LinkState::Disconnected; }, {&refused}));
    ASSERT_TRUE(has(events[&refused], LinkEvent::Kind::Disconnected));
    EXPECT_EQ(events[&refused].back().reason, CloseReason::ProtocolMismatch);
    ASSERT_TRUE(pumpUntil([&] { return core.disconnected.count(refusedId) == 1; }));
    EXPECT_EQ(core.disconnected[refusedId], CloseReason::ProtocolMismatch);
    EXPECT_EQ(server->stats().connectionsLive, 0u);
}

TEST_F(EnetTransportTest, VanishedClientIsTimedOut) {
    EnetClientLink link;
    ASSERT_TRUE(connectLink(link));
    const ConnectionId id = core.connected[0];
    // The link goes without a goodbye, so only the server's timeout can end the connection. With
    // 300 to 600 ms set in options(), that falls inside the two seconds of the pump.
    link.vanish();
    ASSERT_TRUE(pumpUntil([&] { return core.disconnected.count(id) == 1; }));
    EXPECT_EQ(core.disconnected[id], CloseReason::TimedOut);
    EXPECT_EQ(server->stats().connectionsTimedOut, 1u);
}

TEST_F(EnetTransportTest, ShutdownEndsEveryConnectionEvenUnanswered) {
    EnetClientLink polite, silent;
    ASSERT_TRUE(connectLink(polite));
    ASSERT_TRUE(connectLink(silent));
    silent.vanish();  // will never acknowledge the goodbye
    // The silent client cannot hold this up for long: 100 ms is the limit for waiting on answers.
    // Both disconnects must have reached the core when the call returns, which is why they are
    // checked without pumping.
    server->shutdown(std::chrono::milliseconds(100));
    ASSERT_EQ(core.disconnected.size(), 2u);
    for (const auto& [id, reason] : core.disconnected)
        EXPECT_EQ(reason, CloseReason::ServerShutdown);
    EXPECT_EQ(server->stats().connectionsLive, 0u);
    // The polite client was not polled during the shutdown and picks up its goodbye only now. This
    // also services the server after it has shut down, which must do no harm.
    ASSERT_TRUE(pumpUntil([&] { return polite.state() == LinkState::Disconnected; }, {&polite}));
    EXPECT_EQ(events[&polite].back().reason, CloseReason::ServerShutdown);
}

TEST_F(EnetTransportTest, UnknownServiceIsRefused) {
    EnetClientOptions chat;
    // SetUp attaches a core for kRoomService only, so nobody serves this one.
    chat.service = kChatService;
    EnetClientLink link(chat);
    // Succeeds although the service is unknown: the refusal comes from the server later and shows
    // as a disconnect. The core must not hear of the attempt; only the refusal counter does.
    ASSERT_TRUE(link.connect(address));
    ASSERT_TRUE(pumpUntil([&] { return link.state() == LinkState::Disconnected; }, {&link}));
    EXPECT_TRUE(core.connected.empty());
    EXPECT_EQ(server->stats().connectionsRefused, 1u);
}

TEST_F(EnetTransportTest, BadTrafficIsDroppedAndCountedWhileServingGoesOn) {
    EnetClientLink link;
    ASSERT_TRUE(connectLink(link));

    // Raw datagrams no ENet peer could have sent: too short, a peer id out of range,
    // random bytes claiming to be peer 0 from another address.
    ENetSocket raw = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(raw, ENET_SOCKET_NULL);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    // enet_address_set_host_ip fills in the host alone, so the port is set separately. ENet takes
    // it in host byte order.
    to.port = server->port();
    const std::vector<std::vector<std::uint8_t>> garbage{
        {0x01},
        {0x0F, 0xFE, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04},
        {0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33},
    };
    for (const auto& datagram : garbage) {
        // ENetBuffer holds a non-const pointer for both directions; sending only reads from it,
        // hence the cast.
        ENetBuffer buffer{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
        ASSERT_GT(enet_socket_send(raw, &to, &buffer, 1), 0);
    }
    // A well-formed message over the size limit.
    link.send(std::vector<std::uint8_t>(4000, 0xAB), Delivery::Reliable);
    // The two kinds of drop have separate counters. The 4000-byte message is valid ENet traffic
    // and fails only the 1024-byte limit, so it must not count as malformed.
    ASSERT_TRUE(pumpUntil(
        [&] {
            return server->stats().droppedMalformedDatagram == garbage.size() &&
                   server->stats().droppedOversized == 1;
        },
        {&link}))
        << server->stats().droppedMalformedDatagram << " malformed, "
        << server->stats().droppedOversized << " oversized";
    enet_socket_destroy(raw);

    // The same link must still work after all that. One message in the core's record shows that
    // the oversized one was dropped before it got there.
    link.send(std::vector<std::uint8_t>{42}, Delivery::Reliable);
    ASSERT_TRUE(pumpUntil([&] { return has(events[&link], LinkEvent::Kind::Received); }, {&link}));
    EXPECT_EQ(core.received.size(), 1u);
    EXPECT_EQ(link.state(), LinkState::Connected);
}

// What a turn owes a client that reads batches leaves per channel in as few packets as
// fit; a client of the older kind (three channels) gets the same messages one by one.
TEST_F(EnetTransportTest, ATurnsMessagesReachABatchingClientInBatchesAndAnOlderOneSingly) {
    EnetClientLink fresh;
    ASSERT_TRUE(connectLink(fresh));
    // A bare ENet host stands in for the older client, opened with only kChannelCount channels.
    // That count is what tells the server not to send it batches.
    ENetHost* olderHost = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    ASSERT_NE(olderHost, nullptr);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = server->port();
    // The last argument is the number ENet carries in the connect request; the server reads the
    // wanted service from it.
    ENetPeer* older = enet_host_connect(olderHost, &to, kChannelCount, kRoomService);
    std::vector<std::vector<std::uint8_t>> olderGot;
    bool olderSawBatch = false;
    // pumpUntil polls only EnetClientLinks, so this has to be called from each wait's condition or
    // the older client would stand still. The timeout of 0 keeps it from blocking.
    auto serviceOlder = [&] {
        ENetEvent e;
        while (enet_host_service(olderHost, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                // A batch is known by its first byte, so no message in this test may itself begin
                // with kBatchMark.
                olderSawBatch = olderSawBatch || e.packet->data[0] == kBatchMark;
                olderGot.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
                // A received packet belongs to the receiver, which must destroy it after copying
                // the bytes.
                enet_packet_destroy(e.packet);
            }
    };
    ASSERT_TRUE(pumpUntil([&] {
        serviceOlder();
        return older->state == ENET_PEER_STATE_CONNECTED && core.connected.size() == 2;
    }));

    // Reliable ones across the batch limit (the large one goes alone), sequenced ones
    // on their own channel.
    std::vector<std::vector<std::uint8_t>> reliable, sequenced;
    for (std::uint8_t k = 1; k <= 6; ++k) reliable.push_back(std::vector<std::uint8_t>(30, k));
    // Inserted at index 3, which gives 1, 2, 3, the large one, 4, 5, 6. A message as large as the
    // batch limit leaves no room for others, so the small ones before it must go out first to keep
    // the order.
    reliable.insert(reliable.begin() + 3, std::vector<std::uint8_t>(kMaxBatchBytes, 0x90));
    for (std::uint8_t k = 1; k <= 3; ++k) sequenced.push_back({0x91, k});
    // All sends happen before the server is serviced again, so they fall into one turn and can be
    // batched.
    for (const auto id : core.connected) {
        for (const auto& m : reliable) server->send(id, m, Delivery::Reliable);
        for (const auto& m : sequenced) server->send(id, m, Delivery::UnreliableSequenced);
    }
    // Seven reliable and three sequenced messages: ten for each client, however they were packed.
    const std::size_t total = reliable.size() + sequenced.size();
    std::vector<std::vector<std::uint8_t>> freshGot;
    ASSERT_TRUE(pumpUntil(
        [&] {
            serviceOlder();
            for (auto& e : events[&fresh])
                if (e.kind == LinkEvent::Kind::Received) freshGot.push_back(e.bytes);
            events[&fresh].clear();
            return freshGot.size() == total && olderGot.size() == total;
        },
        {&fresh}))
        << freshGot.size() << " and " << olderGot.size() << " of " << total;
    for (auto* got : {&freshGot, &olderGot}) {
        // Each channel in order; the two channels' messages may interleave.
        std::vector<std::vector<std::uint8_t>> r, q;
        // The first byte 0x91 marks the sequenced messages, since the received bytes do not say
        // which channel they came on.
        for (const auto& m : *got) (m[0] == 0x91 ? q : r).push_back(m);
        EXPECT_EQ(r, reliable);
        EXPECT_EQ(q, sequenced);
    }
    EXPECT_FALSE(olderSawBatch);
    // Three reliable before the large one, three after, and the sequenced three.
    EXPECT_EQ(server->stats().batchesOut, 3u);
    // Destroying the host also frees its peers, so `older` must not be used after this.
    enet_host_destroy(olderHost);
}

TEST(EnetBatch, ADamagedBatchYieldsWhatCameBeforeTheDamage) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> packet;
        bool whole;
        std::vector<std::vector<std::uint8_t>> messages;
    };
    // After the mark, each message is a two-byte length, high byte first, and then that many
    // bytes. In the first case 0,2 takes 7,8 and 0,1 takes 9. In the third, 0,5 promises five
    // bytes but two are left. A length of zero counts as damage, so the last case stops before the
    // 7.
    const std::vector<Case> cases{
        {"two messages", {kBatchMark, 0, 2, 7, 8, 0, 1, 9}, true, {{7, 8}, {9}}},
        {"a length cut short", {kBatchMark, 0, 1, 7, 0}, false, {{7}}},
        {"a message cut short", {kBatchMark, 0, 1, 7, 0, 5, 1, 2}, false, {{7}}},
        {"an empty message", {kBatchMark, 0, 0, 0, 1, 7}, false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::uint8_t>> got;
        // The result tells whether the packet was read to its end without damage. Messages already
        // handed over stay delivered when it is false, so a caller must not take false to mean
        // that nothing arrived.
        const bool whole = forEachBatched(c.packet, [&](std::span<const std::uint8_t> m) {
            got.emplace_back(m.begin(), m.end());
        });
        EXPECT_EQ(whole, c.whole) << c.what;
        EXPECT_EQ(got, c.messages) << c.what;
    }
}

TEST(EnetServerOpen, ReportsBadAndTakenAddresses) {
    std::string error;
    EnetServerOptions bad;
    // An address without a port is refused, and the error names the expected form.
    bad.listen = "127.0.0.1";
    EXPECT_FALSE(EnetServerTransport(bad).open(error));
    EXPECT_NE(error.find("host:port"), std::string::npos);

    EnetServerOptions first;
    first.listen = "127.0.0.1:0";
    EnetServerTransport a(first);
    ASSERT_TRUE(a.open(error));
    EnetServerOptions second;
    // `a` is still open and holds this port, so the second open must fail rather than share it.
    second.listen = "127.0.0.1:" + std::to_string(a.port());
    EXPECT_FALSE(EnetServerTransport(second).open(error));
}

}  // namespace
}  // namespace net
