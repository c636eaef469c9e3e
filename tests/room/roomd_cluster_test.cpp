// Three korvo-roomd nodes and one throwaway Redis on 127.0.0.1, driven by game clients:
// lists, joins, random joins and friends across nodes, placement on the least-loaded
// node, lobby chat across nodes, a killed node's rooms leaving the lists, and with room
// tickets one connection per user id in the whole cluster.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/chat/chat_client.h"
#include "platform/net/enet/enet_client_link.h"
#include "tests/chat/chat_fixture.h"
#include "tests/net/test_client.h"
#include "tests/room/raw_room_client.h"
#include "tests/room/roomd_process.h"
#include "tests/room/serviced_enet_link.h"
#include "tests/room/ticket_keys.h"
#include "tests/support/child_process.h"

namespace roomtest {
namespace {

using namespace net;
using net::test::Scenario;

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t freePort(int type) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// Entries last 900 ms without a refresh; a refresh every 300 ms.
constexpr int kTtlMs = 900;

class ClusterEnv final : public net::test::ScenarioEnv {
  public:
    explicit ClusterEnv(std::string address) : address_(std::move(address)) {}
    std::unique_ptr<ClientLink> makeLink() override {
        return std::make_unique<ServicedEnetLink>(links_);
    }
    std::string address() const override { return address_; }
    std::uint64_t nowMs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - started_)
                                              .count());
    }
    void step(std::uint32_t ms) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            ServicedEnetLink::serviceAll(*links_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < until);
    }
    void vanish(ClientLink& link) override {
        dynamic_cast<ServicedEnetLink&>(link).enet().vanish();
    }
    std::uint32_t timeoutMs() const override { return 1000; }
    const ServerStats* stats() override { return nullptr; }

  private:
    std::string address_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::shared_ptr<ServicedEnetLink::Registry> links_ =
        std::make_shared<ServicedEnetLink::Registry>();
};

// One throwaway Redis and three nodes on it, A, B and C.
struct ThreeNodes {
    // Starts them; `flags` go to every node.
    void start(const std::vector<std::string>& flags = {}) {
        const auto redisPort = std::to_string(freePort(SOCK_STREAM));
        redis = std::make_unique<testsupport::ChildProcess>(
            "/usr/bin/redis-server",
            std::vector<std::string>{"--port", redisPort, "--bind", "127.0.0.1", "--save", "",
                                     "--appendonly", "no"});
        ASSERT_TRUE(redis->waitForLine("Ready to accept connections"))
            << "redis-server did not start (scripts/setup installs it)";
        for (auto& node : nodes) {
            const std::string address = "127.0.0.1:" + std::to_string(freePort(SOCK_DGRAM));
            std::vector<std::string> args{
                "--listen",    address, "--cluster",        "redis://127.0.0.1:" + redisPort,
                "--advertise", address, "--cluster-ttl-ms", std::to_string(kTtlMs)};
            args.insert(args.end(), flags.begin(), flags.end());
            node = std::make_unique<RoomdProcess>(args);
            ASSERT_TRUE(node->waitReady()) << "a node did not start";
        }
    }
    void stop() {
        for (auto& node : nodes) node.reset();
        redis.reset();
    }

    std::unique_ptr<testsupport::ChildProcess> redis;
    std::array<std::unique_ptr<RoomdProcess>, 3> nodes;
};

class RoomdCluster : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { cluster.start(); }
    static void TearDownTestSuite() { cluster.stop(); }

    static std::string at(int node) { return cluster.nodes[node]->address(); }

    // A client of node `node`, connected.
    test::TestClient& player(Scenario& s, const std::string& name, int node) {
        auto& c = s.add(name, "1.0", "eu", at(node));
        EXPECT_TRUE(s.connect(c)) << name << " did not connect to node " << node;
        return c;
    }

    static inline ThreeNodes cluster;
};

constexpr int A = 0, B = 1, C = 2;

TEST_F(RoomdCluster, ARoomOnOneNodeIsListedJoinedAndRandomJoinedFromTheOthers) {
    Scenario s({"Cluster", [](ServerConfig) { return std::make_unique<ClusterEnv>(at(A)); }});
    auto& ann = player(s, "ann", C);
    RoomOptions options;
    options.maxPlayers = 8;
    options.customRoomProperties = {{"map", NetValue("Yard")}};
    options.customRoomPropertiesForLobby = {"map"};
    ASSERT_TRUE(ann->createRoom("arena", options));
    ASSERT_TRUE(s.until([&] { return ann->inRoom(); }));
    EXPECT_TRUE(cluster.nodes[C]->waitForLine("room 'arena' created by 'ann'"));

    auto& bob = player(s, "bob", A);
    ASSERT_TRUE(bob->joinLobby());
    ASSERT_TRUE(s.until([&] { return bob->roomList().count("arena") == 1; }, 3000));
    const RoomInfo& listed = bob->roomList().at("arena");
    EXPECT_EQ(listed.playerCount, 1);
    EXPECT_EQ(listed.maxPlayers, 8);
    EXPECT_EQ(listed.customProperties.at("map"), NetValue("Yard"));

    // Joined through A: A sends bob on to C, and bob's game sees one join.
    ASSERT_TRUE(bob->joinRoom("arena"));
    ASSERT_TRUE(s.until([&] { return bob->inRoom() && bob->room()->playerCount() == 2; }, 3000));
    EXPECT_TRUE(cluster.nodes[C]->waitForLine("'bob' joined room 'arena'"));
    EXPECT_FALSE(bob.rec.saw("disconnected"));
    EXPECT_EQ(bob.rec.only({"master"}).size(), 1u) << "the move to C is not seen";
    EXPECT_EQ(bob.rec.joined, 1);
    EXPECT_TRUE(s.until([&] { return ann->room()->playerCount() == 2; }));

    auto& cid = player(s, "cid", B);
    ASSERT_TRUE(cid->joinRandomRoom());
    ASSERT_TRUE(s.until([&] { return cid->inRoom(); }, 3000));
    EXPECT_EQ(cid->room()->name, "arena");
    EXPECT_TRUE(cluster.nodes[C]->waitForLine("'cid' joined room 'arena'"));

    // Friends are found where they are.
    auto& dan = player(s, "dan", A);
    ASSERT_TRUE(dan->findFriends({"ann", "nobody"}));
    ASSERT_TRUE(s.until([&] { return dan.rec.friends.size() == 2; }));
    EXPECT_TRUE(dan.rec.friends[0].isOnline);
    EXPECT_TRUE(dan.rec.friends[0].isInRoom);
    EXPECT_EQ(dan.rec.friends[0].room, "arena");
    EXPECT_FALSE(dan.rec.friends[1].isOnline);

    // A name is held across the cluster.
    auto& eve = player(s, "eve", B);
    ASSERT_TRUE(eve->createRoom("arena", RoomOptions{}));
    ASSERT_TRUE(s.until([&] { return eve.rec.lastError == ErrorCode::RoomExists; }));
    EXPECT_FALSE(eve->inRoom());

    // C now carries three players and the others none: a room created through C is made
    // on a less loaded node, and the creator follows there by itself.
    auto& fay = player(s, "fay", C);
    s.settle(2 * kTtlMs);
    ASSERT_TRUE(fay->createRoom("second", RoomOptions{}));
    ASSERT_TRUE(s.until([&] { return fay->inRoom(); }, 3000));
    EXPECT_EQ(fay.rec.joined, 1);
    EXPECT_FALSE(fay.rec.saw("disconnected"));
    EXPECT_FALSE(
        cluster.nodes[C]->waitForLine("room 'second' created", std::chrono::milliseconds(100)));
    EXPECT_TRUE(
        cluster.nodes[A]->waitForLine("room 'second' created", std::chrono::milliseconds(100)) ||
        cluster.nodes[B]->waitForLine("room 'second' created", std::chrono::milliseconds(100)));
}

// Chat clients of the nodes, signed in under their claimed names (no ticket key).
class ChatClients {
  public:
    chat::testing::TestClient& add(const std::string& address, const std::string& name) {
        auto& c = *clients_.emplace_back(std::make_unique<chat::testing::TestClient>());
        auto link = std::make_unique<EnetClientLink>(EnetClientOptions{kChatService, 2000, 4000});
        c.link = link.get();
        c.client = std::make_unique<chat::ChatClient>(c.listener, std::move(link));
        EXPECT_TRUE(c.client->connect(address, "korvo", "1.0", {name, ""}));
        EXPECT_TRUE(pump([&] { return c.client->canChat(); })) << name << " cannot chat";
        return c;
    }
    // Services every client until `done`, for up to three seconds.
    bool pump(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            for (auto& c : clients_) c->client->service();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool saw(const chat::testing::TestClient& c, const std::string& line) {
        return std::find(c.listener.events.begin(), c.listener.events.end(), line) !=
               c.listener.events.end();
    }
    // An event that ends with `tail` (a private message's line starts with its channel).
    static bool sawEnding(const chat::testing::TestClient& c, const std::string& tail) {
        return std::any_of(c.listener.events.begin(), c.listener.events.end(),
                           [&](const std::string& e) { return e.ends_with(tail); });
    }

  private:
    std::vector<std::unique_ptr<chat::testing::TestClient>> clients_;
};

TEST_F(RoomdCluster, LobbyChatReachesSubscribersOnOtherNodes) {
    ChatClients chats;
    auto& x = chats.add(at(A), "chat-x");
    auto& y = chats.add(at(C), "chat-y");
    x.client->subscribe({"lobby"});
    y.client->subscribe({"lobby"});
    ASSERT_TRUE(chats.pump([&] {
        return ChatClients::saw(x, "subscribed lobby=ok") &&
               ChatClients::saw(y, "subscribed lobby=ok");
    })) << "subscriptions";
    x.client->publishMessage("lobby", chat::ChatValue::text("hello from A"));
    EXPECT_TRUE(
        chats.pump([&] { return ChatClients::saw(y, "message lobby chat-x: hello from A"); }));
    EXPECT_TRUE(ChatClients::saw(x, "message lobby chat-x: hello from A"));
}

TEST_F(RoomdCluster, PrivateMessagesAndFriendsStatusReachUsersOnOtherNodes) {
    ChatClients chats;
    auto& x = chats.add(at(A), "pm-x");
    auto& y = chats.add(at(C), "pm-y");
    // x's friend signs in on C: A learns of it with C's next account of its users.
    x.client->addFriends({"pm-y"});
    y.client->setOnlineStatus(chat::status::kOnline, chat::ChatValue::text("around"));
    ASSERT_TRUE(chats.pump([&] { return ChatClients::saw(x, "status pm-y 2 around"); }));
    // A friend added later, on a third node, hears the status at once.
    auto& z = chats.add(at(B), "pm-z");
    z.client->addFriends({"pm-y"});
    EXPECT_TRUE(chats.pump([&] { return ChatClients::saw(z, "status pm-y 2 around"); }));

    x.client->sendPrivateMessage("pm-y", chat::ChatValue::text("psst"));
    EXPECT_TRUE(chats.pump([&] { return ChatClients::sawEnding(y, " pm-x: psst"); }));
    EXPECT_TRUE(ChatClients::sawEnding(x, " pm-x: psst")) << "the sender sees its own message";
    x.client->sendPrivateMessage("pm-nobody", chat::ChatValue::text("hello?"));
    EXPECT_TRUE(
        chats.pump([&] { return x.client->lastRefusal() == "user is not online: pm-nobody"; }));

    // Signing out on C reaches the friends on A and B.
    y.client->disconnect();
    EXPECT_TRUE(chats.pump([&] {
        return ChatClients::saw(x, "status pm-y 0") && ChatClients::saw(z, "status pm-y 0");
    }));
}

// Last: it takes node C down.
TEST_F(RoomdCluster, AKilledNodesRoomsLeaveTheListsWithinTheTimeToLive) {
    Scenario s({"Cluster", [](ServerConfig) { return std::make_unique<ClusterEnv>(at(A)); }});
    auto& gus = player(s, "gus", C);
    s.settle(2 * kTtlMs);  // the players of earlier tests have left every node's view
    ASSERT_TRUE(gus->createRoom("doomed", RoomOptions{}));
    ASSERT_TRUE(s.until([&] { return gus->inRoom(); }));
    ASSERT_TRUE(cluster.nodes[C]->waitForLine("room 'doomed' created"));
    auto& hal = player(s, "hal", A);
    ASSERT_TRUE(hal->joinLobby());
    ASSERT_TRUE(s.until([&] { return hal->roomList().count("doomed") == 1; }, 3000));

    ASSERT_EQ(kill(cluster.nodes[C]->pid(), SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.until([&] { return hal->roomList().count("doomed") == 0; }, 3 * kTtlMs));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(kTtlMs + 700));
    EXPECT_TRUE(hal->inLobby());
    EXPECT_FALSE(hal.rec.saw("disconnected"));
}

// Nodes that take names only with room tickets: one user id is one connection in the
// whole cluster, and a join sent on to another node carries the user over.
class RoomdClusterTickets : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(keys.save(error)) << error;
        cluster.start({"--ticket-key", keys.publicKeyFile().string()});
    }
    static void TearDownTestSuite() {
        cluster.stop();
        keys.remove();
    }

    static std::string at(int node) { return cluster.nodes[node]->address(); }

    // A ticket holder on node `node`, connected or refused.
    static test::TestClient& holder(Scenario& s, const std::string& nick, int node) {
        auto& c = s.add(nick, "1.0", "eu", at(node));
        c->setRoomTicket(keys.ticket(nick));
        EXPECT_TRUE(c->connect());
        EXPECT_TRUE(s.until([&] {
            return c->state() == ClientState::ConnectedToMaster || c.rec.saw("disconnected");
        }));
        return c;
    }
    static void expectRefusedAsConnected(test::TestClient& c) {
        EXPECT_EQ(c->refusalCode(), ErrorCode::UserIdInUse);
        EXPECT_EQ(c.rec.causeMessage, "user id already connected on another node");
    }

    static inline ThreeNodes cluster;
    static inline TicketKeys keys;
};

TEST_F(RoomdClusterTickets, OneUserIdIsOneConnectionAcrossNodesAndFollowsItsRedirect) {
    Scenario s({"Cluster", [](ServerConfig) { return std::make_unique<ClusterEnv>(at(A)); }});
    auto& ann = holder(s, "Ann", A);
    ASSERT_TRUE(ann->isConnectedAndReady());
    expectRefusedAsConnected(holder(s, "Ann", C));

    auto& bob = holder(s, "Bob", C);
    ASSERT_TRUE(bob->createRoom("arena", RoomOptions{}));
    ASSERT_TRUE(s.until([&] { return bob->inRoom(); }));
    ASSERT_TRUE(ann->joinLobby());
    ASSERT_TRUE(s.until([&] { return ann->roomList().count("arena") == 1; }, 3000));

    // A sends Ann on to C, and C takes her over although her connection to A still lasts.
    ASSERT_TRUE(ann->joinRoom("arena"));
    ASSERT_TRUE(s.until([&] { return ann->inRoom(); }, 3000));
    EXPECT_EQ(ann.rec.joined, 1);
    EXPECT_FALSE(ann.rec.saw("disconnected"));
    EXPECT_TRUE(cluster.nodes[C]->waitForLine("'Ann' joined room 'arena'"));

    // C keeps holding her after A has let her go and after several refreshes.
    s.settle(2 * kTtlMs);
    expectRefusedAsConnected(holder(s, "Ann", B));

    // Once she is gone (C gives her back as soon as it sees her leave), any node takes
    // her again.
    ann->disconnect();
    s.settle(kTtlMs / 3);
    auto& again = holder(s, "Ann", B);
    EXPECT_TRUE(s.until([&] { return again->isConnectedAndReady(); }));
    EXPECT_FALSE(again.rec.saw("disconnected"));
}

// A connection sent on to another node may still be open when its hello reaches that
// node (nothing orders the goodbye to one node before the hello to the next): the node
// it leaves hands the user id over, so the move does not depend on that race.
TEST_F(RoomdClusterTickets, ARedirectHandsTheUserIdOverWhileTheOldConnectionLasts) {
    const auto hello = [](RawRoomClient& link, int node, const std::string& nick) {
        EXPECT_TRUE(link.connect(at(node)));
        const std::string ticket = keys.ticket(nick);
        link.send(msg::Hello{.protocol = kProtocolVersion,
                             .appVersion = "1.0",
                             .region = "eu",
                             .nickname = nick,
                             .userId = nick,
                             .roomTicket = std::string_view(ticket)});
    };
    RawRoomClient owner, leaving, arriving, other;
    hello(owner, C, "Dot");
    ASSERT_TRUE(owner.waitFor(MsgType::Welcome));
    const std::string nodeC = at(C);  // whatever the loads the earlier test left
    msg::CreateRoom create;
    create.name = "yard";
    create.node = nodeC;
    owner.send(create);
    ASSERT_TRUE(owner.waitFor(MsgType::JoinedRoom));

    hello(leaving, A, "Eli");
    ASSERT_TRUE(leaving.waitFor(MsgType::Welcome));
    // Asked until A's view holds the yard and A answers with C.
    std::optional<std::string> sentTo;
    for (int tries = 0; tries < 30 && !sentTo; ++tries) {
        leaving.joinRoom("yard");
        const auto answer = leaving.waitFor(MsgType::JoinFailed);
        ASSERT_TRUE(answer);
        msg::Incoming in;
        msg::JoinFailed failed;
        ASSERT_TRUE(in.open(*answer, msg::Limits{}) && in.decode(failed));
        if (failed.code == ErrorCode::RoomElsewhere && failed.node) sentTo = *failed.node;
        owner.count(MsgType::Pong, std::chrono::milliseconds(50));
    }
    ASSERT_EQ(sentTo, at(C));

    // Still connected to A, Eli says hello to C: C takes him; B must not.
    hello(arriving, C, "Eli");
    EXPECT_TRUE(arriving.waitFor(MsgType::Welcome));
    hello(other, B, "Eli");
    EXPECT_TRUE(other.waitFor(MsgType::Refused));
}

}  // namespace
}  // namespace roomtest
