// Log-linear bucketing: exact below 16 us, then eight buckets per power of two.
#include "platform/net/enet/latency_histogram.h"

#include <bit>

namespace net {

// Sorts durations into a fixed table of counters, so recording costs one bucket lookup however
// many samples there are. Quantiles walk the counters from the smallest bucket up and answer with
// a bucket's upper edge, which makes `upperBoundOf` the inverse of `bucketOf`; the two must change
// together. Histograms combine and subtract counter by counter.
int LatencyHistogram::bucketOf(std::uint64_t micros) {
    if (micros < kLinear) return static_cast<int>(micros);
    const int exponent = std::bit_width(micros) - 1;  // >= 4
    // The three bits below the leading one pick the sub-bucket: 100 has exponent 6 and sub 4,
    // giving bucket 36, which covers 96 to 103.
    const int sub = static_cast<int>((micros >> (exponent - 3)) & (kSubBuckets - 1));
    const int bucket = kLinear + (exponent - 4) * kSubBuckets + sub;
    // Durations from 2^32 us up share the last bucket.
    return bucket < kBuckets ? bucket : kBuckets - 1;
}

std::uint64_t LatencyHistogram::upperBoundOf(int bucket) {
    if (bucket < kLinear) return static_cast<std::uint64_t>(bucket);
    const int exponent = (bucket - kLinear) / kSubBuckets + 4;
    const std::uint64_t sub = static_cast<std::uint64_t>((bucket - kLinear) % kSubBuckets);
    const std::uint64_t step = std::uint64_t{1} << (exponent - 3);
    return (std::uint64_t{1} << exponent) + (sub + 1) * step - 1;
}

void LatencyHistogram::record(std::uint64_t micros) {
    ++buckets_[static_cast<std::size_t>(bucketOf(micros))];
    ++count_;
    sum_ += micros;
}

void LatencyHistogram::merge(const LatencyHistogram& other) {
    for (std::size_t i = 0; i < buckets_.size(); ++i) buckets_[i] += other.buckets_[i];
    count_ += other.count_;
    sum_ += other.sum_;
}

LatencyHistogram LatencyHistogram::since(const LatencyHistogram& earlier) const {
    LatencyHistogram diff;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        // Clamped at zero, since unsigned subtraction would wrap if this histogram was cleared
        // after `earlier` was taken.
        diff.buckets_[i] =
            buckets_[i] >= earlier.buckets_[i] ? buckets_[i] - earlier.buckets_[i] : 0;
    }
    diff.count_ = count_ >= earlier.count_ ? count_ - earlier.count_ : 0;
    diff.sum_ = sum_ >= earlier.sum_ ? sum_ - earlier.sum_ : 0;
    return diff;
}

void LatencyHistogram::clear() { *this = LatencyHistogram{}; }

std::uint64_t LatencyHistogram::quantileMicros(double q) const {
    if (count_ == 0) return 0;
    auto rank = static_cast<std::uint64_t>(q * static_cast<double>(count_));
    // Rank 0 would be met at bucket 0 even if that bucket is empty.
    if (rank == 0) rank = 1;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        seen += buckets_[i];
        if (seen >= rank) return upperBoundOf(static_cast<int>(i));
    }
    return upperBoundOf(kBuckets - 1);
}

}  // namespace net
