// Prometheus exposition of the backend's counters.
#include "servers/backend/metrics.h"

#include <cmath>

#include "servers/common/metrics_text.h"

namespace backend {

// Counts requests, latencies and refusals as they happen and writes them out as Prometheus text
// when asked. recordRequest sorts each duration into a logarithmic histogram through bucketOf, and
// quantile walks that histogram and answers with a bucket's upper bound from bucketUpper. The
// maps, the histogram and its totals share mutex_, while the simple event counters are atomics
// read without it. render copies the totals under the lock and releases it before it calls
// quantile, which takes the same lock.
int Metrics::bucketOf(double seconds) {
    if (seconds <= 1e-5) return 0;
    // Four buckets a decade, rounded up so that a duration never exceeds its bucket's bound below
    // the cap. For 0.02 s the ratio is 2000, log10 gives 3.301, times 4 is 13.2, so bucket 14,
    // whose bound is about 0.0316 s.
    int b = static_cast<int>(std::ceil(std::log10(seconds / 1e-5) * 4));
    // Bucket 28 ends at 100 s and also takes everything slower, so the result always fits
    // latency_.
    return b >= kBuckets ? kBuckets - 1 : b;
}

double Metrics::bucketUpper(int bucket) { return 1e-5 * std::pow(10.0, bucket / 4.0); }

void Metrics::recordRequest(const std::string& script, const std::string& op, int status,
                            double seconds) {
    std::lock_guard lock(mutex_);
    // Operation codes come from the forms; past a few hundred series, odd ones share one.
    auto key = std::make_tuple(script, op, status);
    // The lookup runs only once the map is full. Known keys keep counting under their own name; a
    // new one falls back to "other", which is still kept apart by script and status, so the map
    // can grow a little past kMaxSeries.
    if (requests_.size() >= kMaxSeries && !requests_.count(key)) key = {script, "other", status};
    ++requests_[key];
    ++latency_[static_cast<std::size_t>(bucketOf(seconds))];
    ++latencyCount_;
    latencySum_ += seconds;
}

void Metrics::recordBudgetRefusal(std::string_view budget) {
    std::lock_guard lock(mutex_);
    auto it = budgetRefusals_.find(budget);
    // The map compares with std::less<>, so the find above needs no std::string; one is built only
    // for the first refusal of a budget.
    if (it == budgetRefusals_.end()) it = budgetRefusals_.emplace(std::string(budget), 0).first;
    ++it->second;
}

double Metrics::quantile(double q) const {
    std::lock_guard lock(mutex_);
    if (latencyCount_ == 0) return 0;
    // The rank of the wanted request, counted from 1: with 3 requests and q = 0.5 it is ceil(1.5)
    // = 2, so the bucket holding the second fastest answers.
    auto target = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(latencyCount_)));
    std::uint64_t seen = 0;
    for (int b = 0; b < kBuckets; ++b) {
        seen += latency_[static_cast<std::size_t>(b)];
        if (seen >= target) return bucketUpper(b);
    }
    // Reached only when the target exceeds the number of requests, as with q above 1.
    return bucketUpper(kBuckets - 1);
}

std::string Metrics::render(const StorageFaults& faults) const {
    daemonkit::MetricsText out;
    out.family("korvo_backend_requests_total", "counter",
               "Requests by script, operation and HTTP status.");
    std::uint64_t count = 0;
    double sum = 0;
    {
        // This block must end before quantile is called below: std::mutex is not recursive, and a
        // second lock by the same thread would hang or worse.
        std::lock_guard lock(mutex_);
        for (const auto& [key, n] : requests_) {
            const auto& [script, op, status] = key;
            const std::string code = std::to_string(status);
            // Operation codes come partly from the form; the writer escapes them.
            out.sample("korvo_backend_requests_total", n,
                       {{"script", script}, {"op", op}, {"status", code}});
        }
        // Copied in the same locked section as the request counters, so count equals the sum of
        // the request samples written above.
        count = latencyCount_;
        sum = latencySum_;
        out.family("korvo_backend_budget_refusals_total", "counter",
                   "A player's own additions refused: over a budget over time.");
        for (const auto& [budget, n] : budgetRefusals_)
            out.sample("korvo_backend_budget_refusals_total", n, {{"budget", budget}});
    }
    out.family("korvo_backend_request_seconds", "summary",
               "Request latency (bucket upper bounds).");
    // Each call locks anew, so a request recorded meanwhile can show in a quantile but not yet in
    // sum and count.
    for (double q : {0.5, 0.9, 0.99})
        out.summaryQuantile("korvo_backend_request_seconds", q, quantile(q));
    out.summaryTotals("korvo_backend_request_seconds", sum, count);
    out.family("korvo_backend_sign_in_failures_total", "counter", "Wrong or refused sign-ins.")
        .sample("korvo_backend_sign_in_failures_total", signInFailures_.load());
    out.family("korvo_backend_storage_errors_total", "counter", "Failed storage transactions.")
        .sample("korvo_backend_storage_errors_total", storageErrors_.load());
    out.family("korvo_backend_storage_reconnect_failures_total", "counter",
               "Lost database connections that could not be replaced yet (retried).")
        .sample("korvo_backend_storage_reconnect_failures_total", faults.reconnectFailures.load());
    out.family("korvo_backend_sqlite_checkpoint_failures_total", "counter",
               "Failed attempts to open the checkpoint connection or checkpoint the WAL.")
        .sample("korvo_backend_sqlite_checkpoint_failures_total", faults.checkpointFailures.load());
    out.family("korvo_backend_sqlite_checkpoints_total", "counter", "WAL checkpoints done.")
        .sample("korvo_backend_sqlite_checkpoints_total", faults.checkpoints.load());
    out.family("korvo_backend_open_connections", "gauge", "Open client connections.")
        .sample("korvo_backend_open_connections", open_.load());
    out.family("korvo_backend_connections_refused_total", "counter",
               "Connections refused: their address held max_connections_per_address.")
        .sample("korvo_backend_connections_refused_total", refused_.load());
    out.family("korvo_backend_request_timeouts_total", "counter",
               "Requests whose head and body did not arrive within the deadline.")
        .sample("korvo_backend_request_timeouts_total", timeouts_.load());
    return out.take();
}

}  // namespace backend
