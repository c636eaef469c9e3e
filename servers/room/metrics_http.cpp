// cpp-httplib behind the metrics endpoint; the only file of the daemon that includes it.
#include "servers/room/metrics_http.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "servers/common/host_port.h"
#include "servers/common/listen_socket.h"

namespace roomd {

namespace {
// The loop publishes four times a second; this much silence means it is stuck.
constexpr auto kStalledAfter = std::chrono::seconds(5);
}  // namespace

struct MetricsHttp::Impl {
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::string text;
    std::chrono::steady_clock::time_point published;
    int port = 0;
};

MetricsHttp::MetricsHttp() : impl_(std::make_unique<Impl>()) {}

MetricsHttp::~MetricsHttp() { stop(); }

bool MetricsHttp::start(const std::string& hostPort, std::string& error) {
    const auto parsed = daemonkit::parseHostPort(hostPort, error);
    if (!parsed) return false;
    impl_->server.set_tcp_nodelay(true);
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(2); };
    impl_->server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(impl_->mutex);
        response.set_content(impl_->text, "text/plain; version=0.0.4; charset=utf-8");
    });
    impl_->server.Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(impl_->mutex);
        const bool live = std::chrono::steady_clock::now() - impl_->published < kStalledAfter;
        response.status = live ? 200 : 503;
        response.set_content(live ? "ok\n" : "service loop stalled\n", "text/plain");
    });
    impl_->port = daemonkit::bindHttp(impl_->server, *parsed, error);
    if (impl_->port <= 0) {
        error = "metrics: " + error;
        return false;
    }
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // A stop that comes before the thread is listening would be lost and leave the join
    // waiting forever: an early SIGTERM must still end the daemon.
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void MetricsHttp::publish(std::string text) {
    std::lock_guard lock(impl_->mutex);
    impl_->text = std::move(text);
    impl_->published = std::chrono::steady_clock::now();
}

void MetricsHttp::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

int MetricsHttp::port() const { return impl_->port; }

}  // namespace roomd
