// The loopback network: order where order is promised, losses only where allowed, and the
// same run from the same seed.
#include <gtest/gtest.h>

#include "platform/net/loopback_transport.h"

namespace net {
namespace {

// Sends numbered one-byte messages through a simulated network and judges delivery from what this
// receiver wrote down. run() holds the whole exchange and depends only on its seed, so the tests
// can look for order and loss in one run or compare two runs as a whole. The timeout test uses the
// same receiver but looks at the closed connections.
struct Sink : ServerReceiver {
    std::vector<std::pair<int, Delivery>> got;  // first byte of each message
    std::vector<CloseReason> closed;
    void onConnected(ConnectionId, const std::string&, std::uint64_t) override {}
    void onReceived(ConnectionId, std::span<const std::uint8_t> b, Delivery d,
                    std::uint64_t) override {
        got.emplace_back(b[0], d);
    }
    void onDisconnected(ConnectionId, CloseReason r, std::uint64_t) override {
        closed.push_back(r);
    }
    void tick(std::uint64_t) override {}
};

std::vector<std::pair<int, Delivery>> run(std::uint64_t seed) {
    Sink sink;
    LoopbackNetwork net(seed);
    net.attach(sink);
    net.setConditions({20, 30, 0.3});
    auto link = net.createLink();
    link->connect("loopback");
    // Gives the link time to connect before the first message is sent.
    net.advance(200);
    for (int i = 0; i < 200; ++i) {
        // Stays below 256, so each message has its own number and a later one is always greater.
        std::uint8_t b = static_cast<std::uint8_t>(i);
        Delivery d = i % 3 == 0   ? Delivery::Reliable
                     : i % 3 == 1 ? Delivery::Unreliable
                                  : Delivery::UnreliableSequenced;
        link->send(std::span(&b, 1), d);
        net.advance(1);
    }
    // Lets delayed messages arrive before the result is read.
    net.advance(500);
    return sink.got;
}

TEST(Loopback, ReliableInOrderSequencedNeverOlderLossOnlyUnreliable) {
    auto got = run(3);
    int lastReliable = -1, lastSequenced = -1, reliable = 0, unreliable = 0;
    for (auto [b, d] : got) {
        if (d == Delivery::Reliable) {
            EXPECT_GT(b, lastReliable);
            lastReliable = b;
            ++reliable;
        } else if (d == Delivery::UnreliableSequenced) {
            EXPECT_GT(b, lastSequenced);
            lastSequenced = b;
        } else {
            ++unreliable;
        }
    }
    // The reliable numbers are 0, 3 and so on up to 198, which makes 67, and none may be missing.
    EXPECT_EQ(reliable, 67);
    EXPECT_LT(unreliable, 67) << "30% loss drops some unreliable messages";
    EXPECT_GT(unreliable, 20);
}

TEST(Loopback, SameSeedSameRun) {
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

TEST(Loopback, VanishedLinkIsTimedOut) {
    Sink sink;
    LoopbackNetwork net;
    net.attach(sink);
    auto link = net.createLink();
    link->connect("loopback");
    net.advance(10);
    net.vanish(*link);
    // Stops just short of the limit; the next 2 units cross it.
    net.advance(net.timeoutMs - 1);
    EXPECT_TRUE(sink.closed.empty());
    net.advance(2);
    ASSERT_EQ(sink.closed.size(), 1u);
    EXPECT_EQ(sink.closed[0], CloseReason::TimedOut);
}

}  // namespace
}  // namespace net
