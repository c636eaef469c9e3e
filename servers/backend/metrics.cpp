// Prometheus exposition of the backend's counters.
#include "servers/backend/metrics.h"

#include <cmath>
#include <sstream>

namespace backend {
namespace {

// Label values are our script and operation names, but escape anyway: an unknown
// operation code comes from the form.
std::string label(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

int Metrics::bucketOf(double seconds) {
    if (seconds <= 1e-5) return 0;
    int b = static_cast<int>(std::ceil(std::log10(seconds / 1e-5) * 4));
    return b >= kBuckets ? kBuckets - 1 : b;
}

double Metrics::bucketUpper(int bucket) { return 1e-5 * std::pow(10.0, bucket / 4.0); }

void Metrics::recordRequest(const std::string& script, const std::string& op, int status,
                            double seconds) {
    std::lock_guard lock(mutex_);
    // Operation codes come from the forms; past a few hundred series, odd ones share one.
    auto key = std::make_tuple(script, op, status);
    if (requests_.size() >= kMaxSeries && !requests_.count(key)) key = {script, "other", status};
    ++requests_[key];
    ++latency_[static_cast<std::size_t>(bucketOf(seconds))];
    ++latencyCount_;
    latencySum_ += seconds;
}

double Metrics::quantile(double q) const {
    std::lock_guard lock(mutex_);
    if (latencyCount_ == 0) return 0;
    auto target = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(latencyCount_)));
    std::uint64_t seen = 0;
    for (int b = 0; b < kBuckets; ++b) {
        seen += latency_[static_cast<std::size_t>(b)];
        if (seen >= target) return bucketUpper(b);
    }
    return bucketUpper(kBuckets - 1);
}

std::string Metrics::render() const {
    std::ostringstream out;
    out << "# HELP korvo_backend_requests_total Requests by script, operation and HTTP status.\n"
        << "# TYPE korvo_backend_requests_total counter\n";
    std::uint64_t count = 0;
    double sum = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, n] : requests_) {
            const auto& [script, op, status] = key;
            out << "korvo_backend_requests_total{script=\"" << label(script) << "\",op=\""
                << label(op) << "\",status=\"" << status << "\"} " << n << "\n";
        }
        count = latencyCount_;
        sum = latencySum_;
    }
    out << "# HELP korvo_backend_request_seconds Request latency (bucket upper bounds).\n"
        << "# TYPE korvo_backend_request_seconds summary\n";
    for (double q : {0.5, 0.9, 0.99}) {
        out << "korvo_backend_request_seconds{quantile=\"" << q << "\"} " << quantile(q) << "\n";
    }
    out << "korvo_backend_request_seconds_sum " << sum << "\n"
        << "korvo_backend_request_seconds_count " << count << "\n"
        << "# HELP korvo_backend_sign_in_failures_total Wrong or refused sign-ins.\n"
        << "# TYPE korvo_backend_sign_in_failures_total counter\n"
        << "korvo_backend_sign_in_failures_total " << signInFailures_.load() << "\n"
        << "# HELP korvo_backend_storage_errors_total Failed storage transactions.\n"
        << "# TYPE korvo_backend_storage_errors_total counter\n"
        << "korvo_backend_storage_errors_total " << storageErrors_.load() << "\n";
    return out.str();
}

}  // namespace backend
