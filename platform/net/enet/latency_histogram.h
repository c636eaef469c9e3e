// A fixed-size histogram of durations in microseconds with about 12 % resolution, cheap
// enough to record every relayed message and to read quantiles from.
#pragma once

#include <array>
#include <cstdint>

namespace net {

class LatencyHistogram {
  public:
    void record(std::uint64_t micros);
    void merge(const LatencyHistogram& other);
    // What was recorded after `earlier`, a copy of this histogram taken before.
    LatencyHistogram since(const LatencyHistogram& earlier) const;
    void clear();
    std::uint64_t count() const { return count_; }
    std::uint64_t sumMicros() const { return sum_; }
    // Upper bound of the bucket holding the q-th quantile (0 < q <= 1); 0 when empty.
    std::uint64_t quantileMicros(double q) const;

  private:
    static constexpr int kLinear = 16;  // 0..15 us exactly
    static constexpr int kSubBuckets = 8;
    static constexpr int kBuckets = kLinear + 28 * kSubBuckets;
    static int bucketOf(std::uint64_t micros);
    static std::uint64_t upperBoundOf(int bucket);

    std::array<std::uint64_t, kBuckets> buckets_{};
    std::uint64_t count_ = 0;
    std::uint64_t sum_ = 0;
};

}  // namespace net
