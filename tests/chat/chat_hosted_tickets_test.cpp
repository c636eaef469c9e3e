// Room tickets on the chat service as korvo-roomd hosts it (the daemon's services on an
// ENet host in this process): a ticket keeps its name; forged, expired and borrowed
// tickets are refused with their reason; one user id per connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"
#include "platform/net/enet/enet_client_link.h"
#include "platform/net/enet/enet_server_transport.h"
#include "servers/room/hosted_services.h"
#include "tests/chat/chat_fixture.h"

namespace chat {
namespace {

using Clock = std::chrono::steady_clock;

// Hosts the chat service in this process behind an ENet socket and signs clients in with tickets
// made on the spot. The service gets the public half of the backend key pair, while ticket() signs
// with the secret half or with a key the caller supplies. No thread runs the server, so connect()
// has to drive both the transport and the clients until the sign-in is decided. Clients stay
// connected until the test ends, so an earlier one can hold a name that a later one asks for.
class HostedChatTickets : public ::testing::Test {
  protected:
    void SetUp() override {
        net::EnetServerOptions o;
        // Port 0 lets the system pick a free port; connect() asks the transport which one it got.
        o.listen = "127.0.0.1:0";
        transport = std::make_unique<net::EnetServerTransport>(o);
        roomd::HostedServicesOptions services;
        services.useTicketKey(backend.publicKey);
        hosted = std::make_unique<roomd::HostedServices>(*transport, std::move(services));
        std::string error;
        ASSERT_TRUE(transport->open(error)) << error;
    }

    // The lifetime is in seconds from now, so -1 gives a ticket that has already expired. A null
    // key means the backend's own.
    std::string ticket(const std::string& nick, std::int64_t lifetime = 600,
                       const identity::SecretKey* key = nullptr) const {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        return identity::sign(identity::RoomTicket{"acct-" + nick, nick, 0, now + lifetime},
                              key ? *key : backend.secretKey);
    }

    // Connects and waits until the service accepted or refused the client.
    testing::TestClient& connect(const std::string& user, const std::string& ticketText) {
        auto& c = *clients.emplace_back(std::make_unique<testing::TestClient>());
        auto link = std::make_unique<net::EnetClientLink>(
            net::EnetClientOptions{net::kChatService, 2000, 4000});
        c.link = link.get();
        c.client = std::make_unique<ChatClient>(c.listener, std::move(link));
        c.client->connect("127.0.0.1:" + std::to_string(transport->port()), "korvo", "1.0",
                          {user, ticketText});
        // Running out of time is not reported here, so callers check canChat() or the cause
        // themselves.
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < until && !c.client->canChat() &&
               c.client->state() != ChatState::Disconnected) {
            transport->serviceOnce(1);
            // Earlier clients are serviced too, which keeps their connections active while a new
            // one signs in.
            for (auto& other : clients) other->client->service();
        }
        return c;
    }

    identity::KeyPair backend = identity::KeyPair::generate();
    std::unique_ptr<net::EnetServerTransport> transport;
    // Built from the transport and declared after it, so it is destroyed first.
    std::unique_ptr<roomd::HostedServices> hosted;
    std::vector<std::unique_ptr<testing::TestClient>> clients;
};

TEST_F(HostedChatTickets, TicketDecidesWhoAClientIs) {
    auto& alice = connect("Alice", ticket("Alice"));
    ASSERT_TRUE(alice.client->canChat());
    EXPECT_EQ(alice.client->userId(), "Alice");

    const auto forger = identity::KeyPair::generate();
    // Each case breaks one thing. The forged ticket names Admin and is in date, but has the wrong
    // signer; the borrowed one is properly signed, but for Bob; the second holder's is valid and
    // fails only because the first Alice is still connected.
    struct Case {
        const char* name;
        std::string claim, ticket, reason;
    } refused[] = {
        {"forged", "Admin", ticket("Admin", 600, &forger.secretKey), "ticket forged"},
        {"expired", "Bob", ticket("Bob", -1), "ticket expired"},
        {"borrowed", "Admin", ticket("Bob"), "ticket is for another user"},
        {"second holder", "Alice", ticket("Alice"), "user id already connected"},
    };
    for (const auto& c : refused) {
        auto& client = connect(c.claim, c.ticket);
        EXPECT_FALSE(client.client->canChat()) << c.name;
        EXPECT_EQ(client.client->disconnectedCause(), DisconnectCause::Refused) << c.name;
        EXPECT_EQ(client.client->lastRefusal(), c.reason) << c.name;
    }

    // Without a ticket the sign-in succeeds, but the claimed name is replaced by one starting with
    // "Guest-".
    auto& guest = connect("Admin", "");
    ASSERT_TRUE(guest.client->canChat());
    EXPECT_TRUE(guest.client->isGuest());
    EXPECT_EQ(guest.client->userId().rfind("Guest-", 0), 0u);
    // Matches the four cases above; the guest adds nothing.
    EXPECT_EQ(hosted->chat().stats().refusedSignIns, 4u);
}

}  // namespace
}  // namespace chat
