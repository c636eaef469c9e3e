// Public channels: subscribing with history, publishing, leaving, and what clients show.
#include "tests/chat/chat_fixture.h"

namespace chat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs public channel scenarios with real ChatClient objects against a server core joined by an
// in-process loopback network. Requests take effect only when pump() carries them to the server
// and the answers back, so each scenario alternates requests, a pump and a check. Checks read
// either the listener's log, which take() empties so that the next check sees only newer lines, or
// the lines stored in the client's channel. The final test exercises a ChatChannel alone, with no
// server.
class ChatChannels : public testing::ChatFixture {
  protected:
    // Static because its result is an argument to the base constructor, which runs before this
    // class's own part of the object exists.
    static ChatServerOptions historyOfFour() {
        ChatServerOptions o;
        o.limits.historyPerChannel = 4;
        // The first test publishes six messages with no time passing and expects them to be
        // accepted, so zero here must not mean that nothing may be sent.
        o.limits.messagesPerSecond = 0;
        return o;
    }
    ChatChannels() : ChatFixture(historyOfFour()) {}
};

TEST_F(ChatChannels, LateSubscriberGetsTheAskedHistoryWithinTheOperatorBound) {
    auto& alice = connect("alice");
    alice.client->subscribe({"lobby"}, 0);
    pump();
    // Six messages against a history of four: m1 and m2 drop out, and m3 to m6 remain for later
    // subscribers.
    for (int i = 1; i <= 6; ++i)
        alice.client->publishMessage("lobby", ChatValue::text("m" + std::to_string(i)));
    pump();

    auto& bob = connect("bob");
    // Asking for 2 of the 4 kept messages yields the newest two, m5 and m6, oldest first and after
    // the subscription result.
    bob.client->subscribe({"lobby"}, 2);
    pump();
    EXPECT_THAT(bob.listener.take(), ElementsAre("subscribed lobby=ok", "message lobby alice: m5",
                                                 "message lobby alice: m6"));

    auto& carol = connect("carol");
    carol.client->subscribe({"lobby"}, 50);
    pump();
    EXPECT_EQ(carol.client->tryGetChannel("lobby")->toStringMessages(),
              "alice: m3\nalice: m4\nalice: m5\nalice: m6\n")
        << "the service keeps only the operator's bound";
}

TEST_F(ChatChannels, PublishReachesEverySubscriberStampedWithTheSender) {
    auto& alice = connect("alice");
    auto& bob = connect("bob");
    auto& carol = connect("carol");
    alice.client->subscribe({"lobby", "trade"}, 0);
    bob.client->subscribe({"lobby"}, 0);
    carol.client->subscribe({"trade"}, 0);
    pump();
    // Drops the subscribed and joined lines so that the comparisons below hold messages only.
    alice.listener.take();
    bob.listener.take();
    carol.listener.take();

    bob.client->publishMessage("lobby", ChatValue::text("hello"));
    bob.client->publishMessage("lobby", ChatValue::binary({1, 2, 3}));
    pump();
    EXPECT_THAT(alice.listener.take(),
                ElementsAre("message lobby bob: hello", "message lobby bob: [3 bytes]"));
    EXPECT_THAT(carol.listener.take(), IsEmpty()) << "carol is not in lobby";
    EXPECT_EQ(bob.client->tryGetChannel("lobby")->toStringMessages(),
              "bob: hello\nbob: [3 bytes]\n")
        << "the sender sees its own messages come back";
    // Counts publishes, not deliveries: each of the two messages went to both alice and bob.
    EXPECT_EQ(server.stats().published, 2u);
}

TEST_F(ChatChannels, SubscribersAreToldWhoJoinsAndLeaves) {
    auto& alice = connect("alice");
    alice.client->subscribe({"lobby"}, 0);
    pump();
    alice.listener.take();
    auto& bob = connect("bob");
    bob.client->subscribe({"lobby"}, 0);
    pump();
    // The name bob never joined is left out of the answer, which lists lobby alone.
    bob.client->unsubscribe({"lobby", "never-joined"});
    pump();
    EXPECT_THAT(alice.listener.take(), ElementsAre("joined lobby bob", "left lobby bob"));
    EXPECT_THAT(bob.listener.take(), ElementsAre("subscribed lobby=ok", "unsubscribed lobby"));
    EXPECT_EQ(bob.client->tryGetChannel("lobby"), nullptr);

    // Publishing after leaving is refused and reaches nobody.
    bob.client->publishMessage("lobby", ChatValue::text("still here?"));
    pump();
    EXPECT_THAT(alice.listener.take(), IsEmpty());
    EXPECT_EQ(bob.client->lastRefusal(), "not subscribed to channel lobby");
}

TEST_F(ChatChannels, InvalidChannelNamesAreRefusedOneByOne) {
    auto& alice = connect("alice");
    // One request gets one answer with a result per name, in the order asked. The empty name shows
    // up as a bare "=no".
    alice.client->subscribe({"good", "", "bad:name", std::string(65, 'x'), "tab\there"}, 0);
    pump();
    EXPECT_THAT(alice.listener.take(), ElementsAre("subscribed good=ok =no bad:name=no " +
                                                   std::string(65, 'x') + "=no tab\there=no"));
}

TEST_F(ChatChannels, StatesRunFromConnectingToDisconnectedOnRequest) {
    auto& alice = connect("alice");
    EXPECT_TRUE(alice.client->canChat());
    alice.client->disconnect();
    pump();
    // connect() clears the events log but not the states, so the sign-in steps are still recorded
    // here.
    EXPECT_THAT(alice.listener.states, ElementsAre("Connecting", "Authenticating", "Connected",
                                                   "Disconnecting", "Disconnected"));
    EXPECT_THAT(alice.listener.take(), ElementsAre("disconnected"));
    EXPECT_EQ(alice.client->disconnectedCause(), DisconnectCause::ClientRequest);
    EXPECT_FALSE(alice.client->publishMessage("lobby", ChatValue::text("x")));
    EXPECT_EQ(server.stats().signedIn, 0u);
}

TEST(ChatChannel, KeepsItsOwnBoundAndRendersLines) {
    // With a bound of 2, the third add pushes out "a: one".
    ChatChannel ch("lobby", false, 2);
    ch.add("a", ChatValue::text("one"));
    ch.add("b", ChatValue::textList({"i am state 0", "away"}));
    ch.add("c", ChatValue::text("three"));
    EXPECT_EQ(ch.toStringMessages(), "b: i am state 0, away\nc: three\n");
    ch.clearMessages();
    EXPECT_EQ(ch.toStringMessages(), "");
}

}  // namespace
}  // namespace chat
