// The chat service end to end: game clients over ENet against a korvo-roomd process that
// hosts the chat core beside the rooms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/chat/chat_wire.h"
#include "platform/net/enet/enet_client_link.h"
#include "tests/chat/chat_fixture.h"
#include "tests/room/roomd_process.h"

namespace chat {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;

// Drives chat clients over ENet against one korvo-roomd process that is started for the whole
// suite and outlives each test. The tests use different user and channel names, so nothing left in
// the daemon by one test gets in the way of another. Since the server runs on its own, there is no
// pump: waitFor() services the clients until a condition holds, and settle() services them for a
// fixed time when the point is that nothing arrives.
class ChatOverRoomd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The bounds are small enough for the tests to cross: five messages against a history of
        // 3, 33 characters against 32 bytes, four channels against 3. The rate of 50 stays above
        // what any test sends.
        roomd = new roomtest::RoomdProcess({"--quiet", "--chat-history", "3",
                                            "--chat-max-message-bytes", "32",
                                            "--chat-channels-per-user", "3", "--chat-rate", "50"});
        ASSERT_TRUE(roomd->waitReady()) << "korvo-roomd did not start";
    }
    static void TearDownTestSuite() {
        roomd->stop(SIGTERM);
        delete roomd;
        roomd = nullptr;
    }

    static std::unique_ptr<net::EnetClientLink> chatLink() {
        return std::make_unique<net::EnetClientLink>(
            net::EnetClientOptions{net::kChatService, 2000, 4000});
    }

    testing::TestClient& connect(const std::string& user) {
        auto& c = *clients.emplace_back(std::make_unique<testing::TestClient>());
        auto link = chatLink();
        // Keeps a plain pointer before ownership moves to the client, so that a test can send its
        // own frames on the client's connection. It is valid only while the client holds the link.
        c.link = link.get();
        c.client = std::make_unique<ChatClient>(c.listener, std::move(link));
        // A true result only means that the attempt was started; canChat() tells when sign-in is
        // complete. EXPECT is used because ASSERT needs a function returning void.
        EXPECT_TRUE(c.client->connect(roomd->address(), "korvo", "1.0", {user, ""}));
        EXPECT_TRUE(waitFor([&] { return c.client->canChat(); })) << user << " did not connect";
        c.listener.take();
        return c;
    }

    // Services every client until `done` holds; bounded so that a lost message fails the
    // test instead of hanging it.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(3)) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            // Servicing comes before the check, so the condition sees what has just arrived.
            for (auto& c : clients) c->client->service();
            if (done()) return true;
            // Yields the processor briefly instead of spinning while the daemon works.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Services for a while so that anything that should not arrive would have.
    void settle(std::chrono::milliseconds span = std::chrono::milliseconds(150)) {
        // The condition never holds, so the wait lasts the full span and its false result is
        // expected.
        waitFor([] { return false; }, span);
    }

    static inline roomtest::RoomdProcess* roomd = nullptr;
    // Belongs to the single test, as gtest builds a new fixture object for each. Holding pointers
    // keeps the references returned by connect() valid when the vector grows.
    std::vector<std::unique_ptr<testing::TestClient>> clients;
};

TEST_F(ChatOverRoomd, SubscribeWithHistoryAndPublish) {
    auto& alice = connect("e2e-alice");
    alice.client->subscribe({"e2e-lobby"}, 0);
    // Publishing before the subscription is answered could be refused, and the next wait
    // dereferences the channel without a null check.
    ASSERT_TRUE(waitFor([&] { return !alice.listener.events.empty(); }));
    for (int i = 1; i <= 5; ++i)
        alice.client->publishMessage("e2e-lobby", ChatValue::text("m" + std::to_string(i)));
    // Alice's client keeps all five although the service's history holds 3. Seeing them come back
    // also proves that the service handled them before bob subscribes.
    ASSERT_TRUE(
        waitFor([&] { return alice.client->tryGetChannel("e2e-lobby")->messageCount() == 5; }));

    auto& bob = connect("e2e-bob");
    bob.client->subscribe({"e2e-lobby"}, 10);
    // The channel does not exist on bob's side until the answer arrives, hence the null check
    // first.
    ASSERT_TRUE(waitFor([&] {
        return bob.client->tryGetChannel("e2e-lobby") &&
               bob.client->tryGetChannel("e2e-lobby")->messageCount() == 3;
    }));
    // Bob asked for 10 but the service keeps 3, so m1 and m2 are gone.
    EXPECT_EQ(bob.client->tryGetChannel("e2e-lobby")->toStringMessages(),
              "e2e-alice: m3\ne2e-alice: m4\ne2e-alice: m5\n");

    bob.client->publishMessage("e2e-lobby", ChatValue::text("hi alice"));
    ASSERT_TRUE(
        waitFor([&] { return alice.client->tryGetChannel("e2e-lobby")->messageCount() == 6; }));
    // Alice's log was not emptied after subscribing, so it holds earlier lines as well and only
    // containment can be checked.
    EXPECT_THAT(alice.listener.events, Contains("message e2e-lobby e2e-bob: hi alice"));
}

TEST_F(ChatOverRoomd, PrivateMessagesAndStatusToFriends) {
    auto& alice = connect("e2e-carol");
    auto& bob = connect("e2e-dave");
    bob.client->addFriends({"e2e-carol"});
    // Adding a friend who has no status yet gives no event to wait for, so a fixed pause lets the
    // daemon record it.
    settle();
    alice.client->setOnlineStatus(status::kLookingForGroup, ChatValue::text("ctf?"));
    ASSERT_TRUE(waitFor([&] { return !bob.listener.events.empty(); }));
    EXPECT_THAT(bob.listener.take(), ElementsAre("status e2e-carol 5 ctf?"));

    alice.client->sendPrivateMessage("e2e-dave", ChatValue::text("join me"));
    ASSERT_TRUE(
        waitFor([&] { return bob.client->tryGetChannel("e2e-dave:e2e-carol") != nullptr; }));
    EXPECT_EQ(bob.client->tryGetChannel("e2e-dave:e2e-carol")->toStringMessages(),
              "e2e-carol: join me\n");
    ASSERT_TRUE(
        waitFor([&] { return alice.client->tryGetChannel("e2e-carol:e2e-dave") != nullptr; }));
}

TEST_F(ChatOverRoomd, LimitsAndForgedSenderAreRefusedWithoutRelaying) {
    auto& alice = connect("e2e-erin");
    auto& bob = connect("e2e-frank");
    alice.client->subscribe({"e2e-limits"}, 0);
    bob.client->subscribe({"e2e-limits"}, 0);
    ASSERT_TRUE(waitFor([&] {
        return alice.client->tryGetChannel("e2e-limits") && bob.client->tryGetChannel("e2e-limits");
    }));
    bob.listener.take();

    // One byte over the limit of 32.
    alice.client->publishMessage("e2e-limits", ChatValue::text(std::string(33, 'x')));
    ASSERT_TRUE(waitFor([&] { return !alice.client->lastRefusal().empty(); }));
    EXPECT_EQ(alice.client->lastRefusal(), "message too long (limit 32 bytes)");

    // With e2e-limits already joined, three more would make four, one above the limit.
    alice.client->subscribe({"a1", "a2", "a3"}, 0);
    // The last refusal still holds the earlier reason, so waiting for a non-empty text would
    // succeed at once; the exact text is needed.
    ASSERT_TRUE(
        waitFor([&] { return alice.client->lastRefusal() == "too many channels (limit 3)"; }));

    // A modified client sends a service message naming frank as the sender.
    wire::Frame forged;
    forged.op = wire::Op::Messages;
    forged.channel = "e2e-limits";
    forged.names = {"e2e-frank"};
    forged.values = {ChatValue::text("I am frank")};
    // Goes straight to the link, bypassing the client's own methods, but on alice's signed-in
    // connection.
    alice.link->send(wire::encode(forged), net::Delivery::Reliable);
    ASSERT_TRUE(waitFor([&] { return alice.client->lastRefusal() == "not a client message"; }));
    // Gives a relayed copy time to reach bob before his log is checked for being empty.
    settle();
    EXPECT_THAT(bob.listener.take(), IsEmpty());

    // The connection stayed up through all of it.
    alice.client->publishMessage("e2e-limits", ChatValue::text("fine"));
    ASSERT_TRUE(waitFor([&] { return !bob.listener.events.empty(); }));
    EXPECT_THAT(bob.listener.take(), ElementsAre("message e2e-limits e2e-erin: fine"));
}

TEST_F(ChatOverRoomd, DisconnectLeavesChannelsAtOnce) {
    auto& alice = connect("e2e-gina");
    auto& bob = connect("e2e-hank");
    alice.client->subscribe({"e2e-bye"}, 0);
    ASSERT_TRUE(waitFor([&] { return alice.client->tryGetChannel("e2e-bye") != nullptr; }));
    bob.client->subscribe({"e2e-bye"}, 0);
    ASSERT_TRUE(waitFor([&] { return bob.client->tryGetChannel("e2e-bye") != nullptr; }));
    // Clears the subscription lines so that the wait below ends on what bob's departure causes.
    alice.listener.take();
    bob.client->disconnect();
    ASSERT_TRUE(waitFor([&] { return !alice.listener.events.empty(); }));
    EXPECT_THAT(alice.listener.take(), ElementsAre("left e2e-bye e2e-hank"));
    EXPECT_EQ(bob.client->disconnectedCause(), DisconnectCause::ClientRequest);
}

}  // namespace
}  // namespace chat
