// The voice channel end to end: players over ENet against a korvo-roomd process that
// hosts the voice core beside the rooms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/net/enet/enet_client_link.h"
#include "platform/voice/voice_client.h"
#include "tests/room/roomd_process.h"

namespace voice {
namespace {

using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;

// Runs real clients against a separate room process over sockets and checks what one player learns
// of another's talking. The recorder turns callbacks into text lines. Nothing moves unless the
// clients are serviced, so every expectation goes through a wait that services all players until
// the condition holds or time runs out. The order of sending matters: a frame pushed before
// transmitting starts must leave no trace among the events.
class Recorder : public VoiceListener {
  public:
    void onSpeakingChanged(const std::string& user, bool speaking) override {
        events.push_back(user + (speaking ? " speaks" : " stops"));
    }
    void onFrame(const std::string& user, std::span<const std::uint8_t> frame) override {
        events.push_back("frame " + user + " #" + std::to_string(frame[0]));
    }
    std::vector<std::string> events;
};

struct Player {
    Recorder recorder;
    // Borrowed: the client owns the link, and the pointer is good only as long as the client
    // lives.
    net::ClientLink* link = nullptr;
    std::unique_ptr<VoiceClient> client;
};

class VoiceOverRoomd : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(roomd.waitReady()) << "korvo-roomd did not start"; }

    // Returns once the server has accepted the join. Players live on the heap, so the reference
    // stays good when later joins make the vector grow.
    Player& join(const std::string& user, const std::string& room) {
        auto& p = *players.emplace_back(std::make_unique<Player>());
        auto link = std::make_unique<net::EnetClientLink>(
            net::EnetClientOptions{net::kVoiceService, 2000, 4000});
        p.link = link.get();
        p.client = std::make_unique<VoiceClient>(p.recorder, std::move(link));
        p.client->connect(roomd.address(), {user, ""});
        p.client->enterRoom(room, true);
        EXPECT_TRUE(waitFor([&] { return p.client->isJoined(); })) << user;
        return p;
    }
    // Services every player before each check, because one player's condition often depends on
    // messages another still has to send.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(3)) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            for (auto& p : players) p->client->service();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Declared before the players, so their clients are destroyed while the room process still
    // exists.
    roomtest::RoomdProcess roomd{{"--quiet"}};
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(VoiceOverRoomd, SpeakingStateAndFrameRelayAndSilentFramesDropped) {
    auto& alice = join("alice", "arena");
    auto& bob = join("bob", "arena");
    ASSERT_TRUE(waitFor([&] { return alice.client->members().size() == 2; }));

    // Not transmitting: a frame pushed through the connection anyway goes nowhere.
    std::vector<std::uint8_t> raw(81, 0);
    // One leading byte and an 80-byte frame whose first byte is 1. If it were relayed, Bob would
    // record "frame alice #1".
    raw[0] = 0xF0;
    raw[1] = 1;
    alice.link->send(raw, net::Delivery::Reliable);  // ordered before the transmit below

    alice.client->setTransmit(true);
    ASSERT_TRUE(waitFor([&] { return bob.client->isSpeaking("alice"); }));
    std::vector<std::uint8_t> frame(80, 0);
    frame[0] = 2;
    // Unreliable on a real socket: send a few, expect at least one on loopback.
    for (int i = 0; i < 5; ++i) alice.client->sendFrame(frame);
    // Two events are the change to speaking and at least one of the five frames.
    ASSERT_TRUE(waitFor([&] { return bob.recorder.events.size() >= 2; }));
    EXPECT_EQ(bob.recorder.events[0], "alice speaks");
    EXPECT_EQ(bob.recorder.events[1], "frame alice #2")
        << "the frame sent while silent was dropped";

    alice.client->setTransmit(false);
    ASSERT_TRUE(waitFor([&] { return !bob.client->isSpeaking("alice"); }));
}

}  // namespace
}  // namespace voice
