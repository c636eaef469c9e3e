// Who a chat user is: with the backend's ticket key set, a user id needs a ticket for it;
// without a ticket the service makes a guest; one user id per connection.
#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"
#include "tests/chat/chat_fixture.h"

namespace chat {
namespace {

using ::testing::ElementsAre;

// Signs clients in to a chat server whose ticket key and clock are set here, then reads the
// outcome from the client: its user id, or the reason it was refused. Tickets are signed with the
// backend's secret key while the server gets just the public half. The clock stands still at kNow,
// so a ticket's expiry depends on its number and not on how long a test takes.
constexpr std::int64_t kNow = 1'800'000'000;
// Made once, on first use: the server's public key and the tickets' signatures must come from the
// same pair.
const identity::KeyPair& backendKeys() {
    static const identity::KeyPair keys = identity::KeyPair::generate();
    return keys;
}

class ChatTickets : public testing::ChatFixture {
  protected:
    // Static because it runs in the constructor's initialiser list, before the ChatFixture base
    // exists.
    static ChatServerOptions withTicketKey() {
        ChatServerOptions o;
        o.ticketKey = backendKeys().publicKey;
        o.unixNow = [] { return kNow; };
        return o;
    }
    ChatTickets() : ChatFixture(withTicketKey()) {}

    // The account id differs from the nick, so a userId() of "Alice" shows that the nick was
    // taken.
    static std::string ticket(const std::string& nick, std::int64_t expires = kNow + 600,
                              const identity::SecretKey& key = backendKeys().secretKey) {
        return identity::sign(identity::RoomTicket{"acct-" + nick, nick, 0, expires}, key);
    }
};

TEST_F(ChatTickets, ValidTicketKeepsItsNameAndSendsAsIt) {
    auto& alice = connect("Alice", ticket("Alice"));
    ASSERT_TRUE(alice.client->canChat());
    EXPECT_EQ(alice.client->userId(), "Alice");
    EXPECT_FALSE(alice.client->isGuest());
    alice.client->sendPrivateMessage("Alice", ChatValue::text("me"));
    pump();
    EXPECT_THAT(alice.listener.take(), ElementsAre("private Alice:Alice Alice: me"));
}

TEST_F(ChatTickets, BadTicketsAreRefusedWithTheirReason) {
    const auto forger = identity::KeyPair::generate();
    // Expiry equal to the current time already counts as expired. The borrowed ticket is genuine,
    // so just the mismatch between its nick and the claim can refuse it.
    struct Case {
        const char* name;
        std::string claim;
        std::string ticket;
        std::string reason;
    } cases[] = {
        {"forged", "Admin", ticket("Admin", kNow + 600, forger.secretKey), "ticket forged"},
        {"expired", "Alice", ticket("Alice", kNow), "ticket expired"},
        {"malformed", "Alice", "not-a-ticket", "ticket malformed"},
        {"borrowed", "Admin", ticket("Alice"), "ticket is for another user"},
    };
    for (const auto& c : cases) {
        auto& client = connect(c.claim, c.ticket);
        EXPECT_FALSE(client.client->canChat()) << c.name;
        EXPECT_EQ(client.client->state(), ChatState::Disconnected) << c.name;
        EXPECT_EQ(client.client->disconnectedCause(), DisconnectCause::Refused) << c.name;
        EXPECT_EQ(client.client->lastRefusal(), c.reason) << c.name;
    }
    EXPECT_EQ(server.stats().refusedSignIns, 4u);
    EXPECT_EQ(server.stats().signedIn, 0u);
}

// A claim without a ticket is dropped, not refused: "Admin" comes in as Guest-1 and the empty
// claim as Guest-2.
TEST_F(ChatTickets, NoTicketMeansAServerMadeGuestName) {
    auto& a = connect("Admin");
    auto& b = connect("");
    ASSERT_TRUE(a.client->canChat());
    EXPECT_TRUE(a.client->isGuest());
    EXPECT_EQ(a.client->userId(), "Guest-1");
    EXPECT_EQ(b.client->userId(), "Guest-2");
}

TEST_F(ChatTickets, OneUserIdIsHeldByOneConnection) {
    auto& first = connect("Alice", ticket("Alice"));
    auto& second = connect("Alice", ticket("Alice"));
    EXPECT_TRUE(first.client->canChat());
    EXPECT_FALSE(second.client->canChat());
    EXPECT_EQ(second.client->lastRefusal(), "user id already connected");

    first.client->disconnect();
    // Brings the leave to the server before the third sign-in asks for the same id.
    pump();
    auto& third = connect("Alice", ticket("Alice"));
    EXPECT_TRUE(third.client->canChat()) << "free again once the holder left";
}

using ChatTrust = testing::ChatFixture;

TEST_F(ChatTrust, WithoutTicketKeyTheClaimIsTrustedButStillUnique) {
    auto& a = connect("alice");
    auto& b = connect("alice");
    auto& c = connect("bad:id");
    EXPECT_TRUE(a.client->canChat());
    EXPECT_EQ(a.client->userId(), "alice");
    EXPECT_EQ(b.client->lastRefusal(), "user id already connected");
    EXPECT_EQ(c.client->lastRefusal(), "invalid user id");
}

TEST(ChatAppId, WrongApplicationIsRefused) {
    net::LoopbackNetwork network;
    ChatServerOptions o;
    o.appId = "korvo";
    ChatServer server(network, o);
    network.attach(server);
    testing::RecordingListener listener;
    ChatClient client(listener, network.createLink());
    client.connect("loopback", "other-game", "1.0", {"alice", ""});
    // A bounded loop: if the refusal never came, the checks below would fail instead of the test
    // hanging.
    for (int i = 0; i < 4; ++i) {
        network.pump();
        client.service(network.now());
    }
    EXPECT_EQ(client.disconnectedCause(), DisconnectCause::Refused);
    EXPECT_EQ(client.lastRefusal(), "unknown application");
}

}  // namespace
}  // namespace chat
