// cpp-httplib behind the metrics endpoint; the only file of the daemon that includes it.
#include "servers/room/metrics_http.h"

#include <httplib.h>

#include <mutex>
#include <thread>

#include "platform/net/enet/enet_address.h"

namespace roomd {

struct MetricsHttp::Impl {
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::string text;
    int port = 0;
};

MetricsHttp::MetricsHttp() : impl_(std::make_unique<Impl>()) {}

MetricsHttp::~MetricsHttp() { stop(); }

bool MetricsHttp::start(const std::string& hostPort, std::string& error) {
    const auto parsed = net::parseHostPort(hostPort);
    if (!parsed) {
        error = "metrics address \"" + hostPort + "\" is not host:port";
        return false;
    }
    impl_->server.set_tcp_nodelay(true);
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(2); };
    impl_->server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(impl_->mutex);
        response.set_content(impl_->text, "text/plain; version=0.0.4; charset=utf-8");
    });
    if (parsed->port == 0) {
        impl_->port = impl_->server.bind_to_any_port(parsed->host);
    } else if (impl_->server.bind_to_port(parsed->host, parsed->port)) {
        impl_->port = parsed->port;
    }
    if (impl_->port <= 0) {
        error = "cannot serve metrics on " + hostPort;
        return false;
    }
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    return true;
}

void MetricsHttp::publish(std::string text) {
    std::lock_guard lock(impl_->mutex);
    impl_->text = std::move(text);
}

void MetricsHttp::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

int MetricsHttp::port() const { return impl_->port; }

}  // namespace roomd
