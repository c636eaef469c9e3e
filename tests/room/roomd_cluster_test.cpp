// Three korvo-roomd nodes and one throwaway Redis on 127.0.0.1, driven by game clients:
// lists, joins, random joins and friends across nodes, placement on the least-loaded
// node, lobby chat across nodes, and a killed node's rooms leaving the lists.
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
#include "tests/room/roomd_process.h"
#include "tests/room/serviced_enet_link.h"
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

class RoomdCluster : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const auto redisPort = std::to_string(freePort(SOCK_STREAM));
        redis = new testsupport::ChildProcess(
            "/usr/bin/redis-server",
            {"--port", redisPort, "--bind", "127.0.0.1", "--save", "", "--appendonly", "no"});
        ASSERT_TRUE(redis->waitForLine("Ready to accept connections"))
            << "redis-server did not start (scripts/setup installs it)";
        for (auto& node : nodes) {
            const std::string address = "127.0.0.1:" + std::to_string(freePort(SOCK_DGRAM));
            node = new RoomdProcess({"--listen", address, "--cluster",
                                     "redis://127.0.0.1:" + redisPort, "--advertise", address,
                                     "--cluster-ttl-ms", std::to_string(kTtlMs)});
            ASSERT_TRUE(node->waitReady()) << "a node did not start";
        }
    }
    static void TearDownTestSuite() {
        for (auto*& node : nodes) {
            delete node;
            node = nullptr;
        }
        delete redis;
        redis = nullptr;
    }

    static std::string at(int node) { return nodes[node]->address(); }

    // A client of node `node`, connected.
    test::TestClient& player(Scenario& s, const std::string& name, int node) {
        auto& c = s.add(name, "1.0", "eu", at(node));
        EXPECT_TRUE(s.connect(c)) << name << " did not connect to node " << node;
        return c;
    }

    static inline testsupport::ChildProcess* redis = nullptr;
    static inline std::array<RoomdProcess*, 3> nodes{};  // A, B, C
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
    EXPECT_TRUE(nodes[C]->waitForLine("room 'arena' created by 'ann'"));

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
    EXPECT_TRUE(nodes[C]->waitForLine("'bob' joined room 'arena'"));
    EXPECT_FALSE(bob.rec.saw("disconnected"));
    EXPECT_EQ(bob.rec.only({"master"}).size(), 1u) << "the move to C is not seen";
    EXPECT_EQ(bob.rec.joined, 1);
    EXPECT_TRUE(s.until([&] { return ann->room()->playerCount() == 2; }));

    auto& cid = player(s, "cid", B);
    ASSERT_TRUE(cid->joinRandomRoom());
    ASSERT_TRUE(s.until([&] { return cid->inRoom(); }, 3000));
    EXPECT_EQ(cid->room()->name, "arena");
    EXPECT_TRUE(nodes[C]->waitForLine("'cid' joined room 'arena'"));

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
    EXPECT_FALSE(nodes[C]->waitForLine("room 'second' created", std::chrono::milliseconds(100)));
    EXPECT_TRUE(nodes[A]->waitForLine("room 'second' created", std::chrono::milliseconds(100)) ||
                nodes[B]->waitForLine("room 'second' created", std::chrono::milliseconds(100)));
}

TEST_F(RoomdCluster, LobbyChatReachesSubscribersOnOtherNodes) {
    chat::testing::TestClient x, y;
    for (auto [client, node, name] : {std::tuple{&x, A, "chat-x"}, std::tuple{&y, C, "chat-y"}}) {
        auto link = std::make_unique<EnetClientLink>(EnetClientOptions{kChatService, 2000, 4000});
        client->link = link.get();
        client->client = std::make_unique<chat::ChatClient>(client->listener, std::move(link));
        ASSERT_TRUE(client->client->connect(at(node), "korvo", "1.0", {name, ""}));
    }
    auto pump = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            x.client->service();
            y.client->service();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(pump([&] { return x.client->canChat() && y.client->canChat(); }));
    x.client->subscribe({"lobby"});
    y.client->subscribe({"lobby"});
    auto saw = [](chat::testing::TestClient& c, const std::string& line) {
        return std::find(c.listener.events.begin(), c.listener.events.end(), line) !=
               c.listener.events.end();
    };
    ASSERT_TRUE(pump([&] {
        return saw(x, "subscribed lobby=ok") && saw(y, "subscribed lobby=ok");
    })) << "subscriptions";
    x.client->publishMessage("lobby", chat::ChatValue::text("hello from A"));
    EXPECT_TRUE(pump([&] { return saw(y, "message lobby chat-x: hello from A"); }));
    EXPECT_TRUE(saw(x, "message lobby chat-x: hello from A"));
}

// Last: it takes node C down.
TEST_F(RoomdCluster, AKilledNodesRoomsLeaveTheListsWithinTheTimeToLive) {
    Scenario s({"Cluster", [](ServerConfig) { return std::make_unique<ClusterEnv>(at(A)); }});
    auto& gus = player(s, "gus", C);
    s.settle(2 * kTtlMs);  // the players of earlier tests have left every node's view
    ASSERT_TRUE(gus->createRoom("doomed", RoomOptions{}));
    ASSERT_TRUE(s.until([&] { return gus->inRoom(); }));
    ASSERT_TRUE(nodes[C]->waitForLine("room 'doomed' created"));
    auto& hal = player(s, "hal", A);
    ASSERT_TRUE(hal->joinLobby());
    ASSERT_TRUE(s.until([&] { return hal->roomList().count("doomed") == 1; }, 3000));

    ASSERT_EQ(kill(nodes[C]->pid(), SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.until([&] { return hal->roomList().count("doomed") == 0; }, 3 * kTtlMs));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(kTtlMs + 700));
    EXPECT_TRUE(hal->inLobby());
    EXPECT_FALSE(hal.rec.saw("disconnected"));
}

}  // namespace
}  // namespace roomtest
