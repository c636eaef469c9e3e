// Push-to-talk voice: joining the room's channel, who is speaking, the frame relay and the
// frames it drops, local mute, and who may join.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"
#include "platform/net/loopback_transport.h"
#include "platform/voice/voice_client.h"
#include "platform/voice/voice_server.h"
#include "platform/voice/voice_wire.h"

namespace voice {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using wire::Control;
using wire::Op;

// Tests the voice server and its clients in one process over a loopback network whose clock and
// losses the test controls. A test acts on clients, or sends raw bytes through their links, then
// pumps so that messages cross, and finally takes the recorded lines or reads the server's
// counters. Control messages travel reliably and frames unreliably. Taking the lines empties them,
// so each check covers what has happened since the last one. The later fixture adds signed tickets
// and a rule on who may join.
class Recorder : public VoiceListener {
  public:
    void onJoined(const std::string& room) override { events.push_back("joined " + room); }
    void onLeft(const std::string& room) override { events.push_back("left " + room); }
    void onMemberJoined(const std::string& user) override { events.push_back("member+ " + user); }
    void onMemberLeft(const std::string& user) override { events.push_back("member- " + user); }
    void onSpeakingChanged(const std::string& user, bool speaking) override {
        events.push_back(user + (speaking ? " speaks" : " stops"));
    }
    void onFrame(const std::string& user, std::span<const std::uint8_t> frame) override {
        events.push_back("frame " + user + " " + std::to_string(frame.size()) + "b #" +
                         std::to_string(frame[0]));
    }
    void onRefused(const std::string& reason) override { events.push_back("refused " + reason); }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

// The recorder comes before the client that reports to it and is therefore destroyed after it.
struct Player {
    Recorder recorder;
    net::ClientLink* link = nullptr;  // owned by the client; tests send raw bytes through it
    std::unique_ptr<VoiceClient> client;
};

class VoiceFixture : public ::testing::Test {
  protected:
    explicit VoiceFixture(VoiceServerOptions o = {}) : server(network, std::move(o)) {
        network.attach(server);
    }

    // Adds a player and tries to join; whether that worked is for the test to check. At the end
    // all recorders are emptied, those of earlier players too, so lines still wanted must be taken
    // before the next join.
    Player& join(const std::string& user, const std::string& room, bool useVoiceChat = true,
                 const std::string& ticket = {}) {
        auto& p = *players.emplace_back(std::make_unique<Player>());
        auto link = network.createLink();
        p.link = link.get();
        p.client = std::make_unique<VoiceClient>(p.recorder, std::move(link));
        p.client->connect("loopback", {user, ticket});
        p.client->enterRoom(room, useVoiceChat);
        pump();
        p.recorder.take();
        for (auto& other : players) other->recorder.take();
        return p;
    }
    // One round is not enough: a request must reach the server, and its answer must then reach the
    // clients. Clients are given the network's clock, so time passes only when a test advances it.
    void pump() {
        for (int round = 0; round < 3; ++round) {
            network.pump();
            for (auto& p : players) p->client->service(network.now());
        }
    }
    // The first byte serves as a mark that the recorder prints, so frame(7) shows up as "frame
    // alice 80b #7".
    static std::vector<std::uint8_t> frame(std::uint8_t tag, std::size_t size = 80) {
        std::vector<std::uint8_t> f(size, 0);
        f[0] = tag;
        return f;
    }

    // What a modified client could send through its connection.
    static void sendRaw(Player& p, const std::vector<std::uint8_t>& bytes,
                        net::Delivery delivery = net::Delivery::Unreliable) {
        p.link->send(bytes, delivery);
    }

    // The server is built on the network, and the clients use both, so this order makes the
    // players go first and the network last.
    net::LoopbackNetwork network;
    VoiceServer server;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(VoiceFixture, EnteringARoomJoinsItsChannelOnlyWithVoiceChatOn) {
    auto& off = join("off", "room-1", false);
    EXPECT_FALSE(off.client->isJoined());
    auto& alice = join("alice", "room-1");
    auto& bob = join("bob", "room-1");
    EXPECT_TRUE(alice.client->isJoined());
    EXPECT_THAT(bob.client->members(), UnorderedElementsAre("alice", "bob"));
    // The player who entered with voice chat off takes no place in the channel.
    EXPECT_EQ(server.membersIn("room-1"), 2u);

    off.client->enterRoom("room-1", true);
    pump();
    off.client->enterRoom("room-1", true);  // entering again changes nothing
    pump();
    // A modified client that joins the same room again is answered without churn.
    Control again;
    // Written by hand because the client ignores a second entry into the same room, so the repeat
    // would otherwise not reach the server.
    again.op = Op::Join;
    again.userId = "off";
    again.room = "room-1";
    std::vector<std::uint8_t> bytes;
    wire::encode(again, bytes);
    sendRaw(off, bytes, net::Delivery::Reliable);
    pump();
    // Two entries and a raw join message give one joined event, and Alice sees one new member.
    EXPECT_THAT(off.recorder.take(), ElementsAre("joined room-1"));
    EXPECT_THAT(alice.recorder.take(), ElementsAre("member+ off"));
    EXPECT_THAT(off.client->members(), UnorderedElementsAre("alice", "bob", "off"));

    // Switching the setting off in the room leaves the channel.
    off.client->enterRoom("room-1", false);
    pump();
    EXPECT_FALSE(off.client->isJoined());
    EXPECT_THAT(alice.recorder.take(), ElementsAre("member- off"));
}

TEST_F(VoiceFixture, SpeakingStateFollowsTheTalkButtonForEveryMember) {
    auto& alice = join("alice", "r");
    auto& bob = join("bob", "r");
    alice.client->setTransmit(true);
    pump();
    EXPECT_THAT(bob.recorder.take(), ElementsAre("alice speaks"));
    // The speaker is told of the state as well, unlike frames, which are not echoed.
    EXPECT_THAT(alice.recorder.take(), ElementsAre("alice speaks"));
    EXPECT_THAT(bob.client->speakers(), ElementsAre("alice"));

    auto& late = join("late", "r");
    // Late's recorded lines were emptied by the join, so the state held by the client is checked
    // instead.
    EXPECT_TRUE(late.client->isSpeaking("alice")) << "a late joiner sees who is talking now";

    alice.client->setTransmit(false);
    pump();
    EXPECT_THAT(bob.recorder.take(), ElementsAre("alice stops"));
    EXPECT_FALSE(late.client->isSpeaking("alice"));

    // Leaving while talking ends the speaking state for the others.
    alice.client->setTransmit(true);
    pump();
    bob.recorder.take();
    alice.client->leaveRoom();
    pump();
    // The order counts: the speaking state ends while Alice is still a member, and only then does
    // she leave.
    EXPECT_THAT(bob.recorder.take(), ElementsAre("alice stops", "member- alice"));
}

TEST_F(VoiceFixture, FramesReachTheOtherMembersOfTheRoomOnlyUnreliably) {
    auto& alice = join("alice", "r1");
    auto& bob = join("bob", "r1");
    auto& carol = join("carol", "r2");
    // Dave's network loses every unreliable message, and only those.
    network.setConditions({0, 0, 1.0});
    // Joined after the loss was set, while Bob's link dates from before and still gets the frame
    // below.
    auto& dave = join("dave", "r1");
    alice.client->setTransmit(true);
    pump();
    EXPECT_THAT(dave.recorder.take(), ElementsAre("alice speaks")) << "speaking state is reliable";
    bob.recorder.take();
    alice.recorder.take();

    EXPECT_TRUE(alice.client->sendFrame(frame(7)));
    pump();
    EXPECT_THAT(bob.recorder.take(), ElementsAre("frame alice 80b #7"));
    EXPECT_THAT(alice.recorder.take(), IsEmpty()) << "no echo to the speaker";
    EXPECT_THAT(carol.recorder.take(), IsEmpty()) << "other rooms hear nothing";
    EXPECT_THAT(dave.recorder.take(), IsEmpty()) << "frames travel unreliably";
    // The counter goes up once per receiver, for Bob and Dave, and includes the copy lost on the
    // way to Dave.
    EXPECT_EQ(server.stats().framesRelayed, 2u);
}

TEST_F(VoiceFixture, FramesFromSilentOversizedOrUnjoinedSendersAreDroppedAndCounted) {
    auto& alice = join("alice", "r");
    auto& bob = join("bob", "r");
    auto& outside = join("outside", "r", false);
    EXPECT_FALSE(alice.client->sendFrame(frame(1)))
        << "the client does not send while not transmitting";

    // What a modified client could send anyway.
    sendRaw(alice, frame(0xF0, 81));
    sendRaw(outside, frame(0xF0, 81));
    alice.client->setTransmit(true);
    pump();
    // A tag and 513 frame bytes, which is more than the relay takes.
    sendRaw(alice, frame(0xF0, 1 + 513));
    sendRaw(alice, frame(0xF0, 1));  // tag alone: empty frame
    pump();
    EXPECT_THAT(bob.recorder.take(), ElementsAre("alice speaks"));
    alice.recorder.take();
    EXPECT_EQ(server.stats().droppedNotTransmitting, 1u);
    EXPECT_EQ(server.stats().droppedNotJoined, 1u);
    // The long frame and the empty one share this counter.
    EXPECT_EQ(server.stats().droppedOversized, 2u);
    EXPECT_EQ(server.stats().framesRelayed, 0u);

    // Malformed control messages are counted and answered; the relay keeps working.
    const std::vector<std::uint8_t> garbage{0x93, 0xff};
    // Reliable delivery makes the server read these bytes as a control message, not as a frame.
    // Alice gets a refusal but keeps her place, as the next frame shows.
    sendRaw(alice, garbage, net::Delivery::Reliable);
    alice.client->sendFrame(frame(2));
    pump();
    EXPECT_EQ(server.stats().malformed, 1u);
    EXPECT_THAT(alice.recorder.take(), ElementsAre("refused malformed message"));
    EXPECT_THAT(bob.recorder.take(), ElementsAre("frame alice 80b #2"));
}

TEST_F(VoiceFixture, MutedPlayerIsNotHeardButStillShownSpeaking) {
    auto& alice = join("alice", "r");
    auto& bob = join("bob", "r");
    // Muting is Bob's own affair: the server goes on relaying, and his client drops the frame and
    // counts it.
    bob.client->mute("alice", true);
    alice.client->setTransmit(true);
    alice.client->sendFrame(frame(1));
    pump();
    // The speaking line without a frame line shows that muting covers the sound and not the
    // display.
    EXPECT_THAT(bob.recorder.take(), ElementsAre("alice speaks"));
    EXPECT_EQ(bob.client->framesMuted(), 1u);
    bob.client->mute("alice", false);
    alice.client->sendFrame(frame(2));
    pump();
    EXPECT_THAT(bob.recorder.take(), ElementsAre("frame alice 80b #2"));
}

TEST_F(VoiceFixture, VanishedPlayerTimesOutOfTheChannel) {
    auto& alice = join("alice", "r");
    auto& bob = join("bob", "r");
    network.timeoutMs = 600000;  // the voice service's own idle timeout must act first
    network.vanish(*bob.link);
    // Time moves in 22 steps of one second with a pump after each, so Alice's client stays active
    // while Bob is silent. A single jump would make both look idle.
    for (int i = 0; i < 22; ++i) {
        network.advance(1000);
        pump();
    }
    EXPECT_THAT(alice.recorder.take(), ElementsAre("member- bob"));
    EXPECT_EQ(server.stats().timedOut, 1u);
    EXPECT_TRUE(alice.client->isJoined());
}

constexpr std::int64_t kNow = 1'800'000'000;
// Built on first use and then shared, so tickets are signed with the very pair whose public key
// the server was given.
const identity::KeyPair& backendKeys() {
    static const identity::KeyPair keys = identity::KeyPair::generate();
    return keys;
}

class VoiceTickets : public VoiceFixture {
  protected:
    static VoiceServerOptions options() {
        VoiceServerOptions o;
        o.ticketKey = backendKeys().publicKey;
        o.unixNow = [] { return kNow; };
        // Only Alice may enter "private"; every other room is open. The name tested is the one the
        // server has settled on, not just the one asked for.
        o.mayJoin = [](const std::string& user, const std::string& room) {
            return room != "private" || user == "Alice";
        };
        return o;
    }
    // The options come from a static function because they are needed before the base fixture, and
    // so this object, has been built.
    VoiceTickets() : VoiceFixture(options()) {}
    // Passing another key gives a ticket that is well formed but not signed by the backend.
    static std::string ticket(const std::string& nick,
                              const identity::SecretKey& key = backendKeys().secretKey) {
        return identity::sign(identity::RoomTicket{"1", nick, 0, kNow + 60}, key);
    }
};

TEST_F(VoiceTickets, IdentityAndRoomMembershipAreChecked) {
    auto& alice = join("Alice", "private", true, ticket("Alice"));
    EXPECT_TRUE(alice.client->isJoined());
    EXPECT_EQ(alice.client->userId(), "Alice");

    auto& forger =
        join("Alice", "r", true, ticket("Alice", identity::KeyPair::generate().secretKey));
    EXPECT_FALSE(forger.client->isJoined());
    // The ticket is genuine but made out to Alice, so it does not cover the name Mallory.
    auto& borrower = join("Mallory", "r", true, ticket("Alice"));
    EXPECT_FALSE(borrower.client->isJoined());
    // Without a ticket the player counts as a guest and does not keep the name Alice, so the rule
    // for the private room turns him away.
    auto& guest = join("Alice", "private");
    EXPECT_FALSE(guest.client->isJoined()) << "a guest is not in the room";
    auto& guestElsewhere = join("Alice", "r");
    EXPECT_TRUE(guestElsewhere.client->isJoined());
    EXPECT_EQ(guestElsewhere.client->userId().rfind("Guest-", 0), 0u)
        << guestElsewhere.client->userId();
    // The forger, the borrower and the guest at the private room; the guest in the open room is
    // let in.
    EXPECT_EQ(server.stats().refusedJoins, 3u);
}

}  // namespace
}  // namespace voice

namespace voice {
namespace {

// Random and mutated control messages never crash the relay or break the room.
TEST_F(VoiceFixture, RandomInputIsSurvived) {
    auto& alice = join("alice", "r");
    auto& bob = join("bob", "r");
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 40, so empty messages are tried too.
        std::vector<std::uint8_t> bytes(std::uniform_int_distribution<std::size_t>(0, 40)(rng));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        // Every third message, unless empty, starts with a byte from 0x91 to 0x94, which lets more
        // of the input pass for a control message.
        if (!bytes.empty() && i % 3 == 0)
            bytes[0] = static_cast<std::uint8_t>(0x91 + rng() % 4);  // array-shaped
        sendRaw(alice, bytes, net::Delivery::Reliable);
        if (i % 100 == 0) pump();
    }
    pump();
    // The noise may have changed Alice's standing on the server, so she leaves and enters again to
    // start from a known state.
    alice.client->leaveRoom();
    alice.client->enterRoom("r", true);
    pump();
    alice.client->setTransmit(true);
    pump();
    EXPECT_TRUE(alice.client->sendFrame(frame(9)));
    pump();
    // Bob's lines were not emptied after the noise, so other events may come before the frame, and
    // only its presence is checked.
    EXPECT_THAT(bob.recorder.take(), ::testing::Contains("frame alice 80b #9"));
}

}  // namespace
}  // namespace voice
