// korvo-roomd started with --ticket-key: room tickets decide who a player is on the room
// service, a forged ticket is refused with its reason, staff names need a staff ticket,
// only players in a room may join its voice channel, and a key file (or game data file)
// that does not load stops the daemon.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/connections/connection_provider.h"
#include "platform/engine/world.h"
#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"
#include "platform/net/enet/enet_client_link.h"
#include "platform/voice/voice_client.h"
#include "tests/net/test_client.h"
#include "tests/room/roomd_env.h"
#include "tests/room/ticket_keys.h"

namespace roomtest {
namespace {

using namespace net;
using net::test::Scenario;
using net::test::TestClient;

// The value of one sample line of the daemon's metrics page once it reads `want`, polled
// for up to three seconds (the page is republished every 250 ms); -1 when unreadable.
double metricOnceIs(std::uint16_t port, const std::string& sample, double want) {
    // Stays -1 until a sample has been read. A later poll that fails keeps the last value, so the
    // caller's failure message shows how far the metric got.
    double value = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        // Each poll uses a new client with one-second limits. The deadline is checked only between
        // polls, so a slow last poll can run a little past three seconds.
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(1);
        client.set_read_timeout(1);
        if (auto page = client.Get("/metrics"); page && page->status == 200) {
            // The newline in front and the space behind pin the match to a whole sample name: a
            // longer name that merely starts the same does not match, nor does a "# TYPE" line. A
            // sample on the very first line of the page would not be found.
            const auto at = page->body.find("\n" + sample + " ");
            // The 2 skips the newline and the space. With a match at 10 and a 20-character sample,
            // the number starts at 32; stod stops reading where the number ends.
            if (at != std::string::npos)
                value = std::stod(page->body.substr(at + sample.size() + 2));
        }
        // Exact comparison works because the values asked for are small whole counts. A counter
        // that has gone past `want` is polled until the deadline and then returned as it is.
        if (value == want) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return value;
}

// Keeps refusals in the order they arrive. A test can empty the list to tell a new refusal from an
// old one.
struct VoiceRecorder : voice::VoiceListener {
    void onRefused(const std::string& reason) override { refusals.push_back(reason); }
    std::vector<std::string> refusals;
};

// Each test gets a new key pair in its own temporary folder. The daemon is given the public file
// through flags(), and tickets are signed with the secret half, so a ticket from any other pair
// does not verify.
class RoomdTickets : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here makes GoogleTest skip the test body. TearDown still runs, and
        // remove() does nothing when no folder was made.
        ASSERT_TRUE(keys.save(error)) << error;
        dir = keys.dir;
    }
    // Runs after the test body's local objects are destroyed, so a daemon held there no longer
    // needs the folder.
    void TearDown() override { keys.remove(); }

    std::vector<std::string> flags() const {
        return {"--ticket-key", keys.publicKeyFile().string(), "--metrics", "127.0.0.1:0"};
    }

    static std::int64_t unixNow() { return TicketKeys::unixNow(); }
    std::string ticket(const std::string& nick, const identity::SecretKey* key = nullptr) const {
        return keys.ticket(nick, key);
    }

    // The ticket is set before the test connects the client. Tests keep the returned reference
    // across later add() calls, so it has to stay valid as the scenario gains clients.
    static TestClient& add(Scenario& s, const std::string& nick, const std::string& ticketText) {
        auto& c = s.add(nick);
        c->setRoomTicket(ticketText);
        return c;
    }
    // True means the attempt was settled, not that it was accepted: a refused client also ends the
    // wait, through its "disconnected" record. Callers must go on to check isConnected() or
    // refusalCode().
    static bool connect(Scenario& s, TestClient& c) {
        return c->connect() && s.until([&] {
            return c->state() == ClientState::ConnectedToMaster || c.rec.saw("disconnected");
        });
    }

    TicketKeys keys;
    // Another name for the pair inside keys, not a copy, so what is signed with it matches the
    // public file the daemon loaded.
    const identity::KeyPair& backend = keys.pair;
    std::filesystem::path dir;
};

TEST_F(RoomdTickets, TicketHolderKeepsItsNameAndIdAndAForgedTicketIsRefused) {
    // Filled in while the scenario is set up and null before that. The test only looks through it
    // to reach the daemon's output and ports.
    RoomdEnv* env = nullptr;
    Scenario s(daemonWith(flags(), env));
    auto& ann = add(s, "Ann", ticket("Ann"));
    auto& bob = add(s, "Bob", ticket("Bob"));
    RoomOptions published;
    // Bob's view of Ann's user id is checked below, so the room is asked to publish the ids of its
    // players.
    published.publishUserId = true;
    ASSERT_TRUE(s.room("arena", ann, {&bob}, published));
    const Player* seen = bob->room()->player(1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->nickName, "Ann");
    EXPECT_EQ(seen->userId, "Ann");
    EXPECT_TRUE(
        env->daemon().waitForLine("'Ann' version 1.0 region eu (ticket of account acct-Ann)"));

    const auto forger = identity::KeyPair::generate();
    // The ticket has the usual fields and a current expiry; only the signing key is wrong. The
    // refusal therefore comes from the signature check.
    auto& forged = add(s, "Admin", ticket("Admin", &forger.secretKey));
    ASSERT_TRUE(connect(s, forged));
    EXPECT_EQ(forged.rec.cause, DisconnectCause::Refused);
    EXPECT_EQ(forged->refusalCode(), ErrorCode::TicketRefused);
    EXPECT_EQ(forged.rec.causeMessage, "ticket forged");

    // This ticket is good, but the first Ann is still connected. The code must be UserIdInUse, not
    // TicketRefused.
    auto& twin = add(s, "Ann", ticket("Ann"));
    ASSERT_TRUE(connect(s, twin));
    EXPECT_EQ(twin->refusalCode(), ErrorCode::UserIdInUse);

    // Having no ticket is not an error: the client is let in as a guest, and its chosen name gets
    // a prefix so that it cannot pass for a ticket holder.
    auto& guest = add(s, "Admin", "");
    ASSERT_TRUE(connect(s, guest));
    ASSERT_TRUE(guest->isConnected());
    EXPECT_EQ(guest->nickname(), "Guest-Admin");
    // rfind with position 0 tests only the start of the id; what follows the prefix is left open.
    EXPECT_EQ(guest->userId().rfind("Guest-", 0), 0u) << guest->userId();

    const auto metrics = env->daemon().metricsPort();
    // Each outcome is counted under its own label, so the forged ticket and the duplicate id each
    // add one and neither shows up in the other's count.
    EXPECT_EQ(metricOnceIs(metrics, "korvo_roomd_hellos_total{result=\"bad_ticket\"}", 1), 1);
    EXPECT_EQ(metricOnceIs(metrics, "korvo_roomd_hellos_total{result=\"user_id_in_use\"}", 1), 1);
    EXPECT_EQ(metricOnceIs(metrics, "korvo_roomd_hellos_total{result=\"guest\"}", 1), 1);
}

TEST_F(RoomdTickets, OnlyAPlayerInTheRoomJoinsItsVoiceChannel) {
    RoomdEnv* env = nullptr;
    Scenario s(daemonWith(flags(), env));
    auto& ann = add(s, "Ann", ticket("Ann"));
    auto& cid = add(s, "Cid", ticket("Cid"));
    ASSERT_TRUE(s.room("arena", ann, {}));
    ASSERT_TRUE(connect(s, cid));  // on the room service, in no room

    // The recorder is declared before the client so that it is destroyed after it: the client is
    // given the recorder as its listener.
    struct Talker {
        VoiceRecorder recorder;
        std::unique_ptr<voice::VoiceClient> client;
    };
    // Held by pointer because voiceFor returns references to talkers, and these must survive the
    // vector growing.
    std::vector<std::unique_ptr<Talker>> talkers;
    auto voiceFor = [&](const std::string& user, const std::string& ticketText) -> Talker& {
        auto& t = *talkers.emplace_back(std::make_unique<Talker>());
        t.client = std::make_unique<voice::VoiceClient>(
            t.recorder,
            std::make_unique<EnetClientLink>(EnetClientOptions{kVoiceService, 2000, 4000}));
        // The room is requested straight after connect, without waiting. The exchange moves on
        // only once settled() services the client.
        t.client->connect(env->address(), {user, ticketText});
        t.client->enterRoom("arena", true);
        return t;
    };
    // Services every talker, not just the one awaited, so that earlier voice connections keep
    // running meanwhile. A refusal left over from before ends the wait at once, which is why the
    // recorder is cleared before a second try.
    auto settled = [&](Talker& t) {
        return s.until([&] {
            for (auto& other : talkers) other->client->service();
            return t.client->isJoined() || !t.recorder.refusals.empty();
        });
    };

    auto& annVoice = voiceFor("Ann", ticket("Ann"));
    ASSERT_TRUE(settled(annVoice));
    EXPECT_TRUE(annVoice.client->isJoined());

    struct Case {
        const char* name;
        std::string user, ticket;
    };
    // The first two hold good tickets but are not in the room. The third uses the name of Ann, who
    // is in it, but has no ticket to prove it. All three get the same answer.
    const Case outsiders[] = {
        {"connected, in no room", "Cid", ticket("Cid")},
        {"not on the room service", "Dee", ticket("Dee")},
        {"guest", "Ann", ""},
    };
    for (const auto& c : outsiders) {
        SCOPED_TRACE(c.name);
        auto& t = voiceFor(c.user, c.ticket);
        ASSERT_TRUE(settled(t));
        EXPECT_FALSE(t.client->isJoined());
        ASSERT_EQ(t.recorder.refusals.size(), 1u);
        EXPECT_EQ(t.recorder.refusals[0], "not in room arena");
    }
    // Three refusals are expected. Ann's successful join must not be counted among them.
    EXPECT_EQ(metricOnceIs(env->daemon().metricsPort(), "korvo_roomd_voice_joins_refused_total",
                           std::size(outsiders)),
              std::size(outsiders));

    // Once Cid has joined the room on the room service, its voice join goes through.
    ASSERT_TRUE(cid->joinRoom("arena"));
    ASSERT_TRUE(s.until([&] { return cid->inRoom(); }));
    // Index 1 is Cid because voiceFor appends in call order: Ann first, then the outsiders. A
    // talker added earlier would shift it.
    auto& cidVoice = *talkers[1];
    cidVoice.recorder.refusals.clear();
    // Asks again on the same voice connection, without a new connect: the earlier refusal did not
    // close it.
    cidVoice.client->enterRoom("arena", true);
    ASSERT_TRUE(settled(cidVoice));
    EXPECT_TRUE(cidVoice.client->isJoined());
    // Ann was in the channel first, so her client has to learn of Cid from the daemon; the two
    // members are Ann and Cid.
    EXPECT_TRUE(s.until([&] {
        for (auto& t : talkers) t->client->service();
        return annVoice.client->members().size() == 2;
    }));
}

// The staff names of the shipped game data are reserved for staff tickets; a game data
// file given on the command line that does not load stops the daemon.
TEST_F(RoomdTickets, StaffNamesOfTheGameDataNeedAStaffTicket) {
    RoomdEnv* env = nullptr;
    Scenario s(daemonWith(flags(), env));
    // Account, name and lifetime are the same for both tickets, so the role alone decides between
    // refusal and entry.
    auto staffTicket = [&](std::int32_t role) {
        return identity::sign(identity::RoomTicket{"acct-1", "Admin", role, unixNow() + 600},
                              backend.secretKey);
    };
    // Properly signed but with role 0, the role that the ordinary test tickets carry. The refusal
    // is about the name, not the ticket.
    auto& pretender = add(s, "Admin", staffTicket(0));
    ASSERT_TRUE(connect(s, pretender));
    EXPECT_EQ(pretender->refusalCode(), ErrorCode::NicknameReserved);
    auto& admin = add(s, "Admin", staffTicket(identity::kRoleAdmin));
    ASSERT_TRUE(connect(s, admin));
    EXPECT_TRUE(admin->isConnected());
    EXPECT_EQ(admin->nickname(), "Admin");

    // This is well-formed JSON, so it is the content that fails to load. The unnamed stream closes
    // at the end of the statement, so the text is on disk before the daemon starts.
    std::ofstream(dir / "broken.json") << "{\"GameTeam\": [{\"m_Role\": \"Admin\"}]}";
    for (const auto& file : {dir / "nowhere.json", dir / "broken.json"}) {
        const auto [code, output] = RoomdProcess::runToExit({"--game-data", file.string()});
        EXPECT_EQ(code, 2) << file;
        EXPECT_NE(output.find(file.string()), std::string::npos) << output;
    }
}

// A World whose provider routes to the daemon hands the signed-in player's ticket to the
// room, chat and voice services of its one port.
TEST_F(RoomdTickets, AWorldsProviderReachesAllThreeServicesWithItsTicket) {
    RoomdProcess daemon(flags());
    ASSERT_TRUE(daemon.waitReady());
    engine::World world(engine::WorldOptions::ForTest("remote"));
    engine::World::Scope scope(world);
    auto& provider = connections::ConnectionProvider::Of(world);
    // The routes and the ticket are set before the first room, chat or voice client is requested
    // from the provider.
    provider.setRoutes(connections::ServiceRoutes::Remote(daemon.address()));
    provider.setRoomTicket(ticket("Ann"));

    // One object listens for both chat and voice. The steps below wait on its two flags, and the
    // other callbacks are not needed.
    struct Listeners : chat::ChatListener, voice::VoiceListener {
        bool chatUp = false, voiceJoined = false;
        void debugReturn(chat::DebugLevel, const std::string&) override {}
        void onDisconnected() override {}
        void onConnected() override { chatUp = true; }
        void onChatStateChange(chat::ChatState) override {}
        void onGetMessages(const std::string&, const std::vector<std::string>&,
                           const std::vector<chat::ChatValue>&) override {}
        void onPrivateMessage(const std::string&, const chat::ChatValue&,
                              const std::string&) override {}
        void onSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override {}
        void onUnsubscribed(const std::vector<std::string>&) override {}
        void onStatusUpdate(const std::string&, int, bool, const chat::ChatValue&) override {}
        void onUserSubscribed(const std::string&, const std::string&) override {}
        void onUserUnsubscribed(const std::string&, const std::string&) override {}
        void onJoined(const std::string&) override { voiceJoined = true; }
    } listeners;

    net::ClientSettings settings;
    settings.nickname = settings.userId = "Ann";
    net::Client& room = provider.room(settings);
    ASSERT_TRUE(room.connect());
    chat::ChatClient& chat = provider.chat(listeners, "korvo", "1.0", "Ann");
    // connect() only starts the work; stepping the world carries it out. Room and chat are awaited
    // together, with five seconds of real time for both.
    ASSERT_TRUE(world.stepUntilRealtime(
        [&] { return room.isConnectedAndReady() && listeners.chatUp; }, 5000));
    // The plain name, without the guest prefix, shows that the ticket reached the room service;
    // isGuest() shows the same for chat.
    EXPECT_EQ(room.nickname(), "Ann");
    EXPECT_FALSE(chat.isGuest());
    room.createRoom("arena", {});
    // Ann must be in the room before she asks for its voice channel, because the voice service
    // refuses players who are not.
    ASSERT_TRUE(world.stepUntilRealtime([&] { return room.inRoom(); }, 5000));
    provider.voice(listeners, "Ann").enterRoom("arena", true);
    EXPECT_TRUE(world.stepUntilRealtime([&] { return listeners.voiceJoined; }, 5000))
        << "the voice channel found Ann in the room on the same daemon";
    // The listeners were declared after the world and are destroyed before it, so the clients that
    // were given them are closed while they still exist.
    provider.closeChat();
    provider.closeVoice();
}

TEST_F(RoomdTickets, KeyFileThatDoesNotLoadStopsTheDaemon) {
    std::ofstream(dir / "garbage.public") << "ed25519-public not-a-key\n";
    struct Case {
        const char* name;
        std::filesystem::path file;
        const char* says;
    };
    // An unreadable file and an unsuitable one are reported differently. The last case uses the
    // real secret file saved in SetUp: a valid key file, but the wrong half for this flag.
    const Case cases[] = {
        {"missing", dir / "nowhere.public", "cannot read key file"},
        {"not a key", dir / "garbage.public", "not a public key file"},
        {"the secret half", dir / "room-ticket.secret", "not a public key file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [code, output] = RoomdProcess::runToExit({"--ticket-key", c.file.string()});
        EXPECT_EQ(code, 2);
        // The output must name the flag as well as the cause, so that whoever starts the daemon
        // knows which setting to correct.
        EXPECT_NE(output.find("--ticket-key"), std::string::npos) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace roomtest
