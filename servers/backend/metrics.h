// Request counts, latency quantiles, sign-in failures, storage errors and faults, hostile
// connections, rendered in the Prometheus text format for GET /metrics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "servers/backend/storage.h"

namespace backend {

class Metrics {
  public:
    void recordRequest(const std::string& script, const std::string& op, int status,
                       double seconds);
    void recordSignInFailure() { signInFailures_.fetch_add(1, std::memory_order_relaxed); }
    void recordStorageError() { storageErrors_.fetch_add(1, std::memory_order_relaxed); }
    // Hostile or broken clients: a connection over the cap per address, a request that
    // did not arrive within its deadline.
    void recordConnectionRefused() { refused_.fetch_add(1, std::memory_order_relaxed); }
    void recordRequestTimeout() { timeouts_.fetch_add(1, std::memory_order_relaxed); }
    // A player's own addition refused because it exceeds a budget over time.
    void recordBudgetRefusal(std::string_view budget);
    void connectionOpened() { open_.fetch_add(1, std::memory_order_relaxed); }
    void connectionClosed() { open_.fetch_sub(1, std::memory_order_relaxed); }

    std::string render(const StorageFaults& faults = StorageFaults{}) const;

    // Estimated latency quantile in seconds from the histogram (0 with no requests).
    double quantile(double q) const;

  private:
    // Logarithmic buckets from 10 us to ~100 s, four a decade.
    static constexpr int kBuckets = 29;
    static constexpr std::size_t kMaxSeries = 500;
    static int bucketOf(double seconds);
    static double bucketUpper(int bucket);

    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, int>, std::uint64_t> requests_;
    std::array<std::uint64_t, kBuckets> latency_{};
    std::uint64_t latencyCount_ = 0;
    double latencySum_ = 0;
    std::atomic<std::uint64_t> signInFailures_{0};
    std::atomic<std::uint64_t> storageErrors_{0};
    std::map<std::string, std::uint64_t, std::less<>> budgetRefusals_;  // under mutex_
    std::atomic<std::uint64_t> refused_{0};
    std::atomic<std::uint64_t> timeouts_{0};
    std::atomic<std::int64_t> open_{0};
};

}  // namespace backend
