// Operator limits and hostile input: refused with a reason to the sender, never relayed,
// counted, and the connection stays up. Vanished clients are timed out.
#include <random>

#include "platform/chat/chat_wire.h"
#include "tests/chat/chat_fixture.h"

namespace chat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ChatLimitsTest : public testing::ChatFixture {
  protected:
    static ChatServerOptions tight() {
        ChatServerOptions o;
        o.limits.maxMessageBytes = 10;
        o.limits.messagesPerSecond = 2;
        o.limits.channelsPerUser = 2;
        o.limits.idleTimeoutMs = 5000;
        return o;
    }
    ChatLimitsTest() : ChatFixture(tight()) {}

    void SetUp() override {
        alice = &connect("alice");
        bob = &connect("bob");
        alice->client->subscribe({"lobby"}, 0);
        bob->client->subscribe({"lobby"}, 0);
        pump();
        alice->listener.take();
        bob->listener.take();
    }

    testing::TestClient* alice = nullptr;
    testing::TestClient* bob = nullptr;
};

TEST_F(ChatLimitsTest, OverLimitMessagesAreRefusedToTheSenderOnly) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string reason;
    } cases[] = {
        {"length", [&] { alice->client->publishMessage("lobby", ChatValue::text("eleven char")); },
         "message too long (limit 10 bytes)"},
        {"length, private",
         [&] {
             alice->client->sendPrivateMessage("bob",
                                               ChatValue::binary(std::vector<std::uint8_t>(11)));
         },
         "message too long (limit 10 bytes)"},
        {"rate",
         [&] {
             for (int i = 0; i < 3; ++i)
                 alice->client->publishMessage("lobby", ChatValue::text("x"));
         },
         "too many messages (limit 2 per second)"},
        {"channels",
         [&] {
             alice->client->subscribe({"a", "b"}, 0);
         },
         "too many channels (limit 2)"},
    };
    for (const auto& c : cases) {
        c.act();
        pump();
        EXPECT_EQ(alice->client->lastRefusal(), c.reason) << c.name;
        EXPECT_TRUE(alice->client->canChat()) << c.name;
        passSeconds(1);  // the rate allowance refills
    }
    // Only the two allowed messages of the rate case reached bob.
    EXPECT_THAT(bob->listener.take(),
                ElementsAre("message lobby alice: x", "message lobby alice: x"));
    EXPECT_EQ(server.stats().refusedOverLimit, 4u);

    // Still connected and allowed again a second later.
    alice->client->publishMessage("lobby", ChatValue::text("ok now"));
    pump();
    EXPECT_THAT(bob->listener.take(), ElementsAre("message lobby alice: ok now"));
}

TEST_F(ChatLimitsTest, ForgedMalformedAndOversizedInputIsRefusedAndCounted) {
    auto& mallory = connectRaw("mallory", {"lobby"});
    bob->listener.take();

    // What a hacked client might send: a service message that names bob as the sender,
    // a publish with a sender field appended, garbage, and a huge message.
    wire::Frame forged;
    forged.op = wire::Op::Messages;
    forged.channel = "lobby";
    forged.names = {"bob"};
    forged.values = {ChatValue::text("I am bob")};

    wire::Frame publish;
    publish.op = wire::Op::Publish;
    publish.channel = "lobby";
    publish.value = ChatValue::text("hi");
    auto withSender = wire::encode(publish);
    withSender[0] = 0x94;  // array of 4 instead of 3
    const std::string extra =
        "\xa3"
        "bob";
    withSender.insert(withSender.end(), extra.begin(), extra.end());

    mallory.send(forged);
    mallory.sendBytes(withSender);
    mallory.sendBytes({0xc1, 0x00, 0xff});
    mallory.sendBytes(std::vector<std::uint8_t>(server.options().limits.maxFrameBytes + 1, 0x90));
    pump();

    EXPECT_THAT(bob->listener.take(), IsEmpty()) << "nothing relayed";
    EXPECT_EQ(server.stats().forged, 1u);
    EXPECT_EQ(server.stats().malformed, 2u);
    EXPECT_EQ(server.stats().oversized, 1u);
    EXPECT_THAT(mallory.refusals(),
                ElementsAre("not a client message", "malformed message", "malformed message",
                            "message too large (limit 16384 bytes)"));

    // Still connected, and what it may send arrives stamped with its own name.
    mallory.send(publish);
    pump();
    EXPECT_THAT(bob->listener.take(), ElementsAre("message lobby mallory: hi"));
}

TEST_F(ChatLimitsTest, VanishedClientTimesOutAndLeavesItsChannels) {
    auto& carol = connect("carol");
    carol.client->addFriends({"bob"});
    bob->client->setOnlineStatus(status::kOnline);
    pump();
    carol.listener.take();
    alice->listener.take();

    // The transport would notice only much later: the service's own idle timeout must act.
    network.timeoutMs = 600000;
    network.vanish(*bob->link);
    passSeconds(4);
    EXPECT_THAT(alice->listener.events, IsEmpty()) << "not before the idle timeout";
    passSeconds(3);
    EXPECT_THAT(alice->listener.take(), ElementsAre("left lobby bob"));
    EXPECT_THAT(carol.listener.take(), ElementsAre("status bob 0"));
    EXPECT_EQ(server.stats().timedOut, 1u);
    EXPECT_TRUE(alice->client->canChat()) << "a client that pings is kept";
    EXPECT_EQ(server.stats().signedIn, 2u) << "alice and carol";
}

TEST_F(ChatLimitsTest, RequestsBeforeSignInAreRefused) {
    testing::RawClient anonymous;
    anonymous.link = network.createLink();
    anonymous.link->connect("loopback");
    pump();
    wire::Frame publish;
    publish.op = wire::Op::Publish;
    publish.channel = "lobby";
    publish.value = ChatValue::text("anonymous");
    anonymous.send(publish);
    pump();
    EXPECT_THAT(bob->listener.take(), IsEmpty());
    EXPECT_THAT(anonymous.refusals(), ElementsAre("sign in first"));
}

}  // namespace
}  // namespace chat

namespace chat {
namespace {

// Mutated and random input never crashes the service; whatever of it is legal arrives
// stamped with the sender's own name.
TEST_F(ChatLimitsTest, RandomAndMutatedInputIsSurvived) {
    auto& mallory = connectRaw("mallory", {"lobby"});
    bob->listener.take();
    std::mt19937 rng(7);
    wire::Frame valid;
    valid.op = wire::Op::Subscribe;
    valid.names = {"x", "y"};
    valid.number = 3;
    const auto seed = wire::encode(valid);
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::uint8_t> bytes;
        if (i % 2 == 0) {
            bytes.resize(std::uniform_int_distribution<std::size_t>(0, 64)(rng));
            for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        } else {
            bytes = seed;
            bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng)] ^=
                static_cast<std::uint8_t>(1u << (rng() % 8));
        }
        mallory.sendBytes(bytes);
        if (i % 100 == 0) pump();
    }
    pump();
    EXPECT_TRUE(alice->client->canChat());
    for (const auto& e : bob->listener.take()) {
        if (e.rfind("message ", 0) == 0) {
            EXPECT_EQ(e.rfind("message lobby mallory: ", 0), 0u) << e;
        }
    }
    EXPECT_GT(server.stats().malformed, 1000u);
}

}  // namespace
}  // namespace chat
