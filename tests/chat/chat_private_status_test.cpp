// Private conversations and online status delivered to friends.
#include "tests/chat/chat_fixture.h"

namespace chat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ChatPrivate = testing::ChatFixture;
using ChatStatus = testing::ChatFixture;

// Exercises private conversations and friend status with several clients on the loopback fixture,
// whose two aliases here only group the tests by name. A private message is logged by both ends
// under a channel named from the reader's side, own name first, so one conversation has two names.
// Status travels the other way round from friendship: it goes to those who listed the sender. Each
// step is pumped before its result is read, and take() empties a log between steps.
TEST_F(ChatPrivate, ConversationIsNamedFromEachSideAndHoldsBothVoices) {
    auto& alice = connect("alice");
    auto& bob = connect("bob");
    alice.client->sendPrivateMessage("bob", ChatValue::text("hi bob"));
    pump();
    EXPECT_THAT(bob.listener.take(), ElementsAre("private bob:alice alice: hi bob"));
    EXPECT_THAT(alice.listener.take(), ElementsAre("private alice:bob alice: hi bob"));

    // Bob answers the conversation's target: the name after the first ':'.
    const std::string channel = "bob:alice";
    ASSERT_NE(bob.client->tryGetChannel(channel), nullptr);
    EXPECT_TRUE(bob.client->tryGetChannel(channel)->isPrivate());
    // In "bob:alice" the colon is at index 3, so the text from index 4 on is "alice".
    bob.client->sendPrivateMessage(channel.substr(channel.find(':') + 1),
                                   ChatValue::text("hi alice"));
    pump();
    EXPECT_EQ(alice.client->tryGetChannel("alice:bob")->toStringMessages(),
              "alice: hi bob\nbob: hi alice\n");
    EXPECT_EQ(bob.client->tryGetChannel("bob:alice")->toStringMessages(),
              "alice: hi bob\nbob: hi alice\n");
    EXPECT_EQ(alice.client->tryGetChannel("lobby"), nullptr);
}

TEST_F(ChatPrivate, MessageToSelfArrivesOnceAndBinaryKeepsItsLength) {
    auto& alice = connect("alice");
    // Sender and target are the same user here, so the copy for each end must collapse into a
    // single line.
    alice.client->sendPrivateMessage("alice", ChatValue::binary(std::vector<std::uint8_t>(2048, 0)),
                                     true);
    pump();
    EXPECT_THAT(alice.listener.take(), ElementsAre("private alice:alice alice: [2048 bytes]"));
}

TEST_F(ChatPrivate, OfflineTargetIsRefusedWithAReason) {
    auto& alice = connect("alice");
    alice.client->sendPrivateMessage("nobody", ChatValue::text("hello?"));
    pump();
    // The client reports a refusal through debugReturn, hence the "debug" prefix in the log.
    EXPECT_THAT(alice.listener.take(),
                ElementsAre("debug chat service refused a request: user is not online: nobody"));
    EXPECT_TRUE(alice.client->canChat());
}

TEST_F(ChatStatus, GoesToUsersWhoHaveTheSenderAsFriendOnly) {
    auto& alice = connect("alice");
    auto& bob = connect("bob");
    auto& carol = connect("carol");
    // Only bob adds a friend; alice need not add him back. She has set no status yet, so this step
    // leaves no line in bob's log.
    bob.client->addFriends({"alice"});
    pump();
    alice.client->setOnlineStatus(status::kAway, ChatValue::text("brb"));
    pump();
    EXPECT_THAT(bob.listener.take(), ElementsAre("status alice 3 brb"));
    EXPECT_THAT(carol.listener.take(), IsEmpty());

    alice.client->setOnlineStatus(status::kInvisible, ChatValue::text("secret"));
    pump();
    EXPECT_THAT(bob.listener.take(), ElementsAre("status alice 0"))
        << "invisible reads as offline, no message";

    // The list command's message is a list of texts.
    alice.client->setOnlineStatus(status::kPlaying, ChatValue::textList({"i am state 0", "match"}));
    pump();
    EXPECT_THAT(bob.listener.take(), ElementsAre("status alice 6 i am state 0, match"));

    alice.client->disconnect();
    pump();
    EXPECT_THAT(bob.listener.take(), ElementsAre("status alice 0")) << "leaving tells friends";
}

TEST_F(ChatStatus, NewFriendLearnsTheCurrentStatusAtOnce) {
    auto& alice = connect("alice");
    alice.client->setOnlineStatus(status::kOnline);
    pump();
    auto& bob = connect("bob");
    // The absent user produces neither a status line nor a refusal in bob's log.
    bob.client->addFriends({"alice", "not-online"});
    pump();
    EXPECT_THAT(bob.listener.take(), ElementsAre("status alice 2"));

    // Pumped before alice changes her status, so that the service has handled the removal by then.
    bob.client->removeFriends({"alice"});
    pump();
    alice.client->setOnlineStatus(status::kAway);
    pump();
    EXPECT_THAT(bob.listener.take(), IsEmpty());
}

TEST_F(ChatStatus, StatusOutsideTheRangeIsNotSent) {
    auto& alice = connect("alice");
    // The values just outside both ends: 6 is what kPlaying prints as above, and 0 is what offline
    // reads as. The refusal is the return value, so no pump is needed.
    EXPECT_FALSE(alice.client->setOnlineStatus(7));
    EXPECT_FALSE(alice.client->setOnlineStatus(-1));
}

}  // namespace
}  // namespace chat
