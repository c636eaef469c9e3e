// The relay-delay histogram behind the daemon's quantiles: exact for small values, within
// its bucket width above, and merging adds up.
#include "platform/net/enet/latency_histogram.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(LatencyHistogram, QuantilesFallInTheRightBucket) {
    LatencyHistogram h;
    EXPECT_EQ(h.quantileMicros(0.99), 0u);
    for (std::uint64_t v = 1; v <= 1000; ++v) h.record(v);  // 1 us .. 1 ms, evenly
    EXPECT_EQ(h.count(), 1000u);
    EXPECT_EQ(h.sumMicros(), 500500u);
    struct Case {
        double q;
        std::uint64_t exact;
    };
    for (const Case c : {Case{0.005, 5}, Case{0.5, 500}, Case{0.99, 990}, Case{1.0, 1000}}) {
        const auto got = h.quantileMicros(c.q);
        // Upper bound of a bucket no wider than an eighth of its lower edge.
        EXPECT_GE(got, c.exact) << c.q;
        EXPECT_LE(got, c.exact + c.exact / 8 + 1) << c.q;
    }
}

TEST(LatencyHistogram, HugeValuesLandInTheLastBucketAndMergeAddsUp) {
    LatencyHistogram a, b;
    a.record(3);
    b.record(std::uint64_t{1} << 40);  // beyond the range: clamped, not lost
    a.merge(b);
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(a.quantileMicros(0.5), 3u);
    EXPECT_GT(a.quantileMicros(1.0), std::uint64_t{1} << 31);
}

TEST(LatencyHistogram, SinceKeepsOnlyLaterRecords) {
    LatencyHistogram h;
    for (int i = 0; i < 100; ++i) h.record(50'000);  // a bad minute long ago
    const LatencyHistogram earlier = h;
    for (int i = 0; i < 10; ++i) h.record(200);
    const auto recent = h.since(earlier);
    EXPECT_EQ(recent.count(), 10u);
    EXPECT_EQ(recent.sumMicros(), 2000u);
    EXPECT_LE(recent.quantileMicros(0.99), 225u);
}

}  // namespace
}  // namespace net
