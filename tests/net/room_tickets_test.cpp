// Room tickets on the server core, through real clients over every transport: a ticket
// keeps its holder's name and id, bad tickets are refused with their code and reason,
// ticket-less clients are guests under a marked name, one user id is held by one
// connection, staff names need a staff ticket, no nickname holds a separator, and without
// a key the claim is trusted as before.
#include <gtest/gtest.h>

#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/protocol.h"
#include "platform/net/server_core.h"
#include "platform/net/wire.h"
#include "tests/net/test_client.h"

namespace net::test {
namespace {

// A clock that stands still makes expiry exact: a ticket can be made to run out in the very second
// the server checks it.
constexpr std::int64_t kNow = 1'900'000'000;  // the server's Unix clock in these tests

// Searching backwards from position 0 can only match at the start, so this is a prefix test. It
// serves for user ids as well, since a guest's id carries the same mark.
bool isGuestName(const std::string& name) { return name.rfind(kGuestMark, 0) == 0; }

// Runs each test once per transport. The fixture plays the ticket issuer: it signs with the secret
// half of backend, while the server is given only the public half.
class RoomTickets : public ::testing::TestWithParam<ScenarioTransport> {
  protected:
    ServerConfig keyed() const {
        ServerConfig c;
        c.ticketKey = backend.publicKey;
        c.unixNow = [] { return kNow; };
        return c;
    }

    // The account id differs from the nickname on purpose, so that a test can tell which of the
    // two the server takes for the user id. Without a key argument the ticket is signed by the
    // backend, with another key it is a forgery.
    std::string ticket(const std::string& nick, std::int64_t expiresAt = kNow + 600,
                       const identity::SecretKey* key = nullptr) const {
        return identity::sign(identity::RoomTicket{"acct-" + nick, nick, 0, expiresAt},
                              key ? *key : backend.secretKey);
    }

    // A client claiming `nick` as nickname and user id, with `ticketText` in its hello.
    static TestClient& add(Scenario& s, const std::string& nick, const std::string& ticketText) {
        auto& c = s.add(nick);
        // Has to come before connect, because the hello carries the ticket. An empty text stands
        // for a client without one.
        c->setRoomTicket(ticketText);
        return c;
    }

    // Connects and waits until the server welcomed or refused the client.
    static void connect(Scenario& s, TestClient& c) {
        // A client may connect a second time, and a "disconnected" left from its first attempt
        // would end the wait below at once. As the ASSERTs leave only this helper, callers check
        // the outcome themselves.
        c.rec.log.clear();
        ASSERT_TRUE(c->connect());
        ASSERT_TRUE(s.until([&] {
            return c->state() == ClientState::ConnectedToMaster || c.rec.saw("disconnected");
        }));
    }

    // gtest builds a new fixture for each test, so each one has its own key pair.
    identity::KeyPair backend = identity::KeyPair::generate();
};

TEST_P(RoomTickets, HolderKeepsItsNameAndIdWhileBadTicketsAreRefusedWithTheirReason) {
    Scenario s(GetParam(), keyed());
    auto& ann = add(s, "Ann", ticket("Ann"));
    auto& bob = add(s, "Bob", ticket("Bob"));
    RoomOptions published;
    // Lets Bob's client see Ann's user id, which is checked below along with her nickname.
    published.publishUserId = true;
    ASSERT_TRUE(s.room("arena", ann, {&bob}, published));
    EXPECT_EQ(ann->userId(), "Ann");
    EXPECT_EQ(ann->nickname(), "Ann");
    const Player* seen = bob->room()->player(1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->nickName, "Ann");
    EXPECT_EQ(seen->userId, "Ann");

    // Signs well-formed tickets with a key the server does not know, which separates "forged" from
    // "malformed".
    const auto forger = identity::KeyPair::generate();
    struct Case {
        const char* name;
        std::string nickname, userId, ticket, reason;
    };
    // A ticket is good only before its expiry second: expiresAt == kNow is already refused.
    // Nickname and user id both have to equal the ticket's nickname, so a match in one of them is
    // not enough, and the account id inside the ticket is no substitute for the user id.
    const Case refused[] = {
        {"malformed", "Cid", "Cid", "not-a-ticket", "ticket malformed"},
        {"forged", "Admin", "Admin", ticket("Admin", kNow + 600, &forger.secretKey),
         "ticket forged"},
        {"expired this second", "Cid", "Cid", ticket("Cid", kNow), "ticket expired"},
        {"borrowed", "Admin", "Admin", ticket("Cid"), "ticket is for another user"},
        {"own id, another nickname", "Admin", "Cid", ticket("Cid"), "ticket is for another user"},
        {"own nickname, another id", "Cid", "Admin", ticket("Cid"), "ticket is for another user"},
        {"account id as user id", "Cid", "acct-Cid", ticket("Cid"), "ticket is for another user"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto& client = add(s, c.nickname, c.ticket);
        // The client starts out with its nickname as user id; this sets the two apart for the
        // cases that need it, before the hello goes out.
        client->setUserId(c.userId);
        connect(s, client);
        EXPECT_FALSE(client->isConnected());
        EXPECT_EQ(client.rec.cause, DisconnectCause::Refused);
        EXPECT_EQ(client->refusalCode(), ErrorCode::TicketRefused);
        EXPECT_EQ(client.rec.causeMessage, c.reason);
    }
    // Not every environment gives access to the server's counters, so they are checked where
    // present. Each refused case counts once.
    if (auto* st = s.env().stats()) {
        EXPECT_EQ(st->refusedTickets, std::size(refused));
    }
    // The room never saw any of them.
    s.settle(20);
    EXPECT_EQ(ann->room()->playerCount(), 2u);
}

TEST_P(RoomTickets, WithoutATicketAClientIsAGuestUnderAMarkedName) {
    Scenario s(GetParam(), keyed());
    auto& ann = add(s, "Ann", ticket("Ann"));
    auto& fakeAnn = add(s, "Ann", "");   // wants to pass as the ticket holder
    auto& fakeAnn2 = add(s, "Ann", "");  // and once more
    auto& named = add(s, "Guest-Zed", "");
    std::string longName = "a";  // 61 bytes: cut behind the mark, between characters
    // One byte and 30 two-byte characters make 61. Behind the six-byte mark 58 bytes are left of
    // 64, but byte 58 is the first half of a character, so the cut falls at 57: "a" and 28 whole
    // characters, 63 bytes with the mark.
    for (int i = 0; i < 30; ++i) longName += "\u00e9";
    auto& wordy = add(s, longName, "");
    connect(s, ann);
    // The guests connect while the real Ann is online and are not refused as duplicates, because
    // the server makes up their user ids and drops the one they claim.
    for (auto* g : {&fakeAnn, &fakeAnn2, &named, &wordy}) connect(s, *g);

    EXPECT_TRUE(isGuestName(fakeAnn->userId())) << fakeAnn->userId();
    EXPECT_EQ(fakeAnn->nickname(), "Guest-Ann");
    EXPECT_NE(fakeAnn->userId(), fakeAnn2->userId()) << "every guest gets its own user id";
    EXPECT_EQ(named->nickname(), "Guest-Zed") << "a guest name is not marked twice";
    EXPECT_EQ(wordy->nickname(), std::string(kGuestMark) + longName.substr(0, 57));
    EXPECT_LE(wordy->nickname().size(), 64u);

    // Others see the marked name, and a guest that renames itself keeps the mark.
    RoomOptions published;
    published.publishUserId = true;
    ASSERT_TRUE(ann->createRoom("arena", published));
    ASSERT_TRUE(s.until([&] { return ann->inRoom(); }));
    // Sent without waiting for an answer; the result is read from Ann's view of the room, where
    // the new name must arrive with the mark put back.
    fakeAnn->setNickname("Admin");
    ASSERT_TRUE(fakeAnn->joinRoom("arena"));
    ASSERT_TRUE(s.until([&] { return ann->room()->playerCount() == 2; }));
    const Player* guest = ann->room()->player(2);
    ASSERT_NE(guest, nullptr);
    EXPECT_EQ(guest->nickName, "Guest-Admin");
    EXPECT_EQ(guest->userId, fakeAnn->userId());

    // A friend look-up for "Ann" finds the ticket holder in its room.
    auto& looker = add(s, "Eve", "");
    connect(s, looker);
    // Friends are found by user id. Two guests also asked to be "Ann", but their ids differ, so
    // the look-up can only mean the ticket holder.
    ASSERT_TRUE(looker->findFriends({"Ann"}));
    ASSERT_TRUE(s.until([&] { return looker.rec.friends.size() == 1; }));
    EXPECT_TRUE(looker.rec.friends[0].isInRoom);

    // A ticket holder's nickname is its ticket's.
    auto& bob = add(s, "Bob", ticket("Bob"));
    connect(s, bob);
    // Reset first, so that the wait below ends on the error this rename causes and not on an
    // earlier one.
    bob.rec.lastError = ErrorCode::Ok;
    bob->setNickname("Admin");
    ASSERT_TRUE(s.until([&] { return bob.rec.lastError != ErrorCode::Ok; }));
    EXPECT_EQ(bob.rec.lastError, ErrorCode::NotAllowed);
    if (auto* st = s.env().stats()) {
        // The two false Anns, Guest-Zed, the long name and Eve; Ann and Bob have tickets and do
        // not count.
        EXPECT_EQ(st->guests, 5u);
    }
}

TEST_P(RoomTickets, OneUserIdIsHeldByOneConnection) {
    Scenario s(GetParam(), keyed());
    auto& first = add(s, "Ann", ticket("Ann"));
    // The same identity with a good ticket of its own, so the refusal is about the id being in use
    // and not about the ticket.
    auto& second = add(s, "Ann", ticket("Ann"));
    connect(s, first);
    connect(s, second);
    ASSERT_TRUE(first->isConnected());
    EXPECT_FALSE(second->isConnected());
    EXPECT_EQ(second->refusalCode(), ErrorCode::UserIdInUse);
    EXPECT_EQ(second.rec.causeMessage, "user id already connected");
    EXPECT_EQ(first->state(), ClientState::ConnectedToMaster) << "the holder stays";

    // Once the holder has gone the id is free again.
    first->disconnect();
    ASSERT_TRUE(s.until([&] { return first->state() == ClientState::Disconnected; }));
    // The client already calls itself disconnected, but the server may not have handled that yet;
    // without the pause the next hello could still find the id taken.
    s.settle(50);
    // The same client object tries again, so the checks after it also show that the refusal code
    // of the first attempt is cleared.
    connect(s, second);
    EXPECT_TRUE(second->isConnected());
    EXPECT_EQ(second->refusalCode(), ErrorCode::Ok);
    EXPECT_EQ(second->userId(), "Ann");
}

TEST_P(RoomTickets, WithoutAKeyTheClaimIsTrustedAsBefore) {
    Scenario s(GetParam());
    auto& admin = add(s, "Admin", "not-a-ticket");
    // Shows two things with no key set: a ticket for someone else is not looked at, and a user id
    // already connected is accepted a second time.
    auto& again = add(s, "Admin", ticket("Bob"));
    connect(s, admin);
    connect(s, again);
    for (auto* c : {&admin, &again}) {
        ASSERT_TRUE((*c)->isConnected());
        EXPECT_EQ((*c)->userId(), "Admin");
        EXPECT_EQ((*c)->nickname(), "Admin");
    }
    RoomOptions published;
    published.publishUserId = true;
    ASSERT_TRUE(admin->createRoom("arena", published));
    ASSERT_TRUE(s.until([&] { return admin->inRoom(); }));
    ASSERT_TRUE(again->joinRoom("arena"));
    ASSERT_TRUE(s.until([&] { return again->inRoom(); }));
    EXPECT_EQ(again->room()->player(1)->nickName, "Admin");
    EXPECT_EQ(again->room()->player(2)->userId, "Admin");
}

TEST_P(RoomTickets, NicknamesHoldNoSeparatorsAndStaffNamesNeedAStaffTicket) {
    ServerConfig config = keyed();
    config.staffNicknames = {"Admin", "Moderator"};
    Scenario s(GetParam(), config);
    // The fixture's ticket() signs role 0 only, and these cases need the role to vary.
    auto staffTicket = [&](const std::string& nick, std::int32_t role) {
        return identity::sign(identity::RoomTicket{"acct-" + nick, nick, role, kNow + 600},
                              backend.secretKey);
    };
    struct Case {
        const char* name;
        std::string nickname, ticket;
        ErrorCode refusal;  // Ok: welcomed
    };
    // Separators are refused even to a guest, whose mark does not mend them. Staff names are
    // compared without regard to case, and the role in the ticket decides. A guest asking for
    // "Admin" is welcomed, because the name it gets is "Guest-Admin", which is not reserved.
    const Case cases[] = {
        {"comma", "Ann,Bob", "", ErrorCode::BadHello},
        {"bar", "Ann|1", "", ErrorCode::BadHello},
        {"ampersand", "a&b", "", ErrorCode::BadHello},
        {"slash", "a/b", "", ErrorCode::BadHello},
        {"colon, a chat id separator", "a:b", "", ErrorCode::BadHello},
        {"line break", "Ann\nBob", "", ErrorCode::BadHello},
        {"staff name on a normal account's ticket", "Admin", staffTicket("Admin", 0),
         ErrorCode::NicknameReserved},
        {"staff name in other letters", "MODERATOR", staffTicket("MODERATOR", 0),
         ErrorCode::NicknameReserved},
        {"admin's ticket", "Admin", staffTicket("Admin", identity::kRoleAdmin), ErrorCode::Ok},
        {"moderator's ticket", "Moderator", staffTicket("Moderator", identity::kRoleModerator),
         ErrorCode::Ok},
        {"a guest keeps its mark", "Admin", "", ErrorCode::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& client = add(s, c.nickname, c.ticket);
        connect(s, client);
        EXPECT_EQ(client->isConnected(), c.refusal == ErrorCode::Ok);
        EXPECT_EQ(client->refusalCode(), c.refusal) << client.rec.causeMessage;
    }

    // Without a key no role is known: a staff name is refused to everyone, and renaming to
    // one or to a name with a separator is refused.
    ServerConfig open;
    open.staffNicknames = config.staffNicknames;
    Scenario plain(GetParam(), open);
    auto& claimant = add(plain, "admin", "");
    connect(plain, claimant);
    EXPECT_EQ(claimant->refusalCode(), ErrorCode::NicknameReserved);
    EXPECT_EQ(claimant.rec.causeMessage, "the nickname 'admin' is reserved for staff");
    auto& ann = add(plain, "Ann", "");
    connect(plain, ann);
    ASSERT_TRUE(ann->isConnected());
    // A separator is reported as NotAllowed when renaming, but as BadHello when connecting. Ann
    // stays connected after the first refusal, so one client serves for both names.
    for (auto [to, code] : {std::pair{"Admin", ErrorCode::NicknameReserved},
                            std::pair{"Ann:1", ErrorCode::NotAllowed}}) {
        ann.rec.lastError = ErrorCode::Ok;
        ann->setNickname(to);
        ASSERT_TRUE(plain.until([&] { return ann.rec.lastError != ErrorCode::Ok; })) << to;
        EXPECT_EQ(ann.rec.lastError, code) << to;
    }
}

// Hellos as bytes: an old client's hello without the ticket field is a guest's, a ticket
// that is not text is a malformed hello, and Welcome names the identity stamped.
TEST_P(RoomTickets, HelloFieldsOnTheWire) {
    Scenario s(GetParam(), keyed());
    struct Case {
        const char* name;
        std::function<void(WireWriter&)> ticketField;  // empty: a five-field hello
        std::uint8_t answer;
        int code;
    };
    // A nil ticket counts as no ticket at all, while a value of another type spoils the whole
    // hello.
    const Case cases[] = {
        {"no ticket field", {}, std::uint8_t(MsgType::Welcome), 0},
        {"nil ticket", [](WireWriter& w) { w.nil(); }, std::uint8_t(MsgType::Welcome), 0},
        {"number as ticket", [](WireWriter& w) { w.u(7); }, std::uint8_t(MsgType::Refused),
         int(ErrorCode::BadHello)},
        {"valid ticket", [this](WireWriter& w) { w.str(ticket("Ann")); },
         std::uint8_t(MsgType::Welcome), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare link without a Client on top, so the test decides each byte of the hello.
        auto link = s.env().makeLink();
        ASSERT_TRUE(link->connect(s.env().address()));
        ASSERT_TRUE(s.until([&] { return link->state() == LinkState::Connected; }));
        std::vector<std::uint8_t> hello;
        WireWriter w(hello);
        // The count has to agree with what is written: the type and five fields make 6, the ticket
        // field makes 7. The two "Ann" at the end are the nickname and the user id.
        w.array(c.ticketField ? 7 : 6)
            .u(static_cast<std::uint8_t>(MsgType::Hello))
            .u(kProtocolVersion)
            .str("1.0")
            .str("eu")
            .str("Ann")
            .str("Ann");
        if (c.ticketField) c.ticketField(w);
        link->send(hello, Delivery::Reliable);
        std::vector<LinkEvent> got;
        // Keeps a copy of the first message received. Later ones do not replace it, and got is
        // emptied after each poll.
        std::optional<std::vector<std::uint8_t>> answer;
        ASSERT_TRUE(s.until([&] {
            link->poll(got);
            for (auto& e : got)
                if (e.kind == LinkEvent::Kind::Received && !answer) answer = e.bytes;
            got.clear();
            return answer.has_value();
        }));
        WireReader r;
        ASSERT_TRUE(r.parse(*answer));
        ASSERT_EQ(r.root()[0].asUint(), c.answer);
        if (c.answer == std::uint8_t(MsgType::Refused)) {
            EXPECT_EQ(r.root()[1].asInt(), c.code);
            continue;
        }
        // Welcome's elements 0 to 3 are the type and three fields, so the stamped nickname and
        // user id are at 4 and 5. A missing one reads as "?" and fails the comparison.
        const std::string nick(r.root()[4].asStr().value_or("?"));
        const std::string user(r.root()[5].asStr().value_or("?"));
        if (std::string(c.name) == "valid ticket") {
            EXPECT_EQ(nick, "Ann");
            EXPECT_EQ(user, "Ann");
        } else {
            EXPECT_EQ(nick, "Guest-Ann");
            EXPECT_TRUE(isGuestName(user)) << user;
        }
        link->disconnect();
        // Gives the server time to notice that this link has gone before the next case claims the
        // same name.
        s.settle(20);
    }
}

// The transport's name becomes part of the test's name, so a failure shows which transport it
// happened on.
INSTANTIATE_TEST_SUITE_P(Transports, RoomTickets, ::testing::ValuesIn(scenarioTransports()),
                         [](const auto& info) { return info.param.name; });

// The question the voice channel asks of the room core, on a loopback service.
TEST(RoomCoreQueries, IsUserInRoomFollowsJoinsAndLeaves) {
    ServerConfig config;
    config.ticketKey = identity::KeyPair::generate().publicKey;  // guests only: ids are made here
    LoopbackService service(config);
    // Holding the clients by pointer keeps the references that add returns valid while the vector
    // grows. The service is declared earlier and so outlives the clients, whose clocks and links
    // use its network.
    std::vector<std::unique_ptr<Client>> clients;
    Recorder rec;
    auto add = [&](const std::string& nick) -> Client& {
        ClientSettings s;
        s.nickname = s.userId = nick;
        s.serverAddress = "loopback";
        // Clients read the simulated network's time, so nothing here depends on how fast the test
        // runs.
        s.clock = [&] { return service.network().now(); };
        auto& c = *clients.emplace_back(
            std::make_unique<Client>(s, [&] { return service.network().createLink(); }));
        c.addListener(&rec);
        return c;
    };
    // Lets the clients work and moves the network on by 5, at most 400 times, which is 2000 on its
    // clock. The last call of done() also sees the effect of the final step.
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            for (auto& c : clients) c->service();
            service.network().advance(5);
        }
        return done();
    };
    Client& ann = add("Ann");
    Client& bob = add("Bob");
    ASSERT_TRUE(ann.connect() && bob.connect());
    ASSERT_TRUE(until([&] { return ann.isConnected() && bob.isConnected(); }));
    RoomOptions keep;
    // Keeps the seat after Ann leaves, so that the last check can tell a kept seat from a player
    // who is present.
    keep.playerTtlMs = 60000;
    ASSERT_TRUE(ann.createRoom("r1", keep));
    ASSERT_TRUE(until([&] { return ann.inRoom(); }));
    const auto& core = service.core();
    EXPECT_TRUE(core.isUserInRoom(ann.userId(), "r1"));
    EXPECT_FALSE(core.isUserInRoom(ann.userId(), "r2"));
    EXPECT_FALSE(core.isUserInRoom(bob.userId(), "r1")) << "connected, but not in the room";
    EXPECT_FALSE(core.isUserInRoom("Ann", "r1")) << "the claim is not the guest's id";

    // The wait that follows is for Ann's own state; the room still has her seat at that point, yet
    // the query has to answer no.
    ASSERT_TRUE(ann.leaveRoom(true));  // the seat is kept, the player is gone
    ASSERT_TRUE(until([&] { return ann.state() == ClientState::ConnectedToMaster; }));
    EXPECT_FALSE(core.isUserInRoom(ann.userId(), "r1"));
}

}  // namespace
}  // namespace net::test
