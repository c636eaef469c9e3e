// cpp-httplib server set-up, request decoding and the per-request log line.
#include "servers/backend/http_server.h"

#include <httplib.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "servers/common/listen_socket.h"

namespace backend {
namespace {

bool isLoopback(const std::string& addr) {
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

// "/any/folder/kx_Login.php" -> "kx_Login"; empty for other paths.
std::string scriptOf(const std::string& path) {
    if (path.size() < 5 || path.compare(path.size() - 4, 4, ".php") != 0) return {};
    auto slash = path.rfind('/');
    std::string name = path.substr(slash + 1, path.size() - 4 - slash - 1);
    if (name.size() > 64) return {};
    return name;
}

// The host of links to a server listening on `host`: a wildcard address is no address to
// give anyone, so the machine's name stands in for it.
std::string servedHost(const std::string& host) {
    if (host != "0.0.0.0" && host != "::" && !host.empty()) return host;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    return name;
}

}  // namespace

struct HttpServer::Impl {
    Backend& backend;
    std::unique_ptr<httplib::Server> server;
    std::string error;

    explicit Impl(Backend& b) : backend(b) {
        const auto& s = b.settings();
        if (!s.tlsCert.empty()) {
            auto tls = std::make_unique<httplib::SSLServer>(s.tlsCert.c_str(), s.tlsKey.c_str());
            if (!tls->is_valid()) error = "cannot load the TLS certificate or key";
            server = std::move(tls);
        } else {
            server = std::make_unique<httplib::Server>();
        }
        const std::size_t threads = static_cast<std::size_t>(s.threads);
        server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server->set_tcp_nodelay(true);
        server->set_keep_alive_max_count(1000);
        // Idle keep-alive connections hold a thread, and a stop waits for them.
        server->set_keep_alive_timeout(3);
        server->set_payload_max_length(s.maxBodyBytes);
        server->set_read_timeout(10, 0);
        server->set_write_timeout(10, 0);

        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            serveScript(req, res);
        };
        server->Get("/metrics", [this](const httplib::Request& req, httplib::Response& res) {
            serveMetrics(req, res);
        });
        // The client's connectivity check may ask for the base address itself, which may
        // have folders in front of the scripts ("/", "/game/").
        server->Get(R"(/(.*/)?)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("korvo-backend\n", "text/plain");
        });
        server->Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
            const bool up = backend.databaseReachable();
            res.status = up ? 200 : 503;
            res.set_content(up ? "ok\n" : "database unreachable\n", "text/plain");
        });
        server->Get(R"(/.*)", handler);
        server->Post(R"(/.*)", handler);
        server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.status == 413) res.set_content("Request too large.", "text/plain");
        });
    }

    void serveMetrics(const httplib::Request& req, httplib::Response& res) {
        const auto& allow = backend.settings().metricsAllow;
        if (!isLoopback(req.remote_addr) &&
            std::find(allow.begin(), allow.end(), req.remote_addr) == allow.end()) {
            res.status = 403;
            res.set_content("Forbidden.", "text/plain");
            return;
        }
        res.set_content(backend.metrics().render(), "text/plain; version=0.0.4");
    }

    void serveScript(const httplib::Request& req, httplib::Response& res) {
        auto start = std::chrono::steady_clock::now();
        Request r;
        r.script = scriptOf(req.path);
        r.method = req.method;
        r.remoteAddr = req.remote_addr;
        // Query and urlencoded body fields, then multipart fields; the last value of a
        // repeated field wins.
        for (const auto& [key, value] : req.params) r.form.set(key, value);
        for (const auto& [key, file] : req.files) {
            if (file.filename.empty()) r.form.set(key, file.content);
        }
        const std::string& auth = req.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) == 0) r.bearer = auth.substr(7);

        Reply reply =
            r.script.empty() ? Reply::http(404, "Unknown script.", "-") : backend.handle(r);
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType);

        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string script = r.script.empty() || reply.status == 404 ? "unknown" : r.script;
        backend.metrics().recordRequest(script, reply.op, reply.status, seconds);
        if (backend.settings().logRequests) {
            // Never the fields: they hold passwords, keys and tokens.
            spdlog::info("{} {} {} {} {} {:.2f}ms", req.remote_addr, req.method, script, reply.op,
                         reply.status, seconds * 1000);
        }
    }
};

HttpServer::HttpServer(Backend& backend) : impl_(std::make_unique<Impl>(backend)) {}
HttpServer::~HttpServer() = default;

bool HttpServer::ok(std::string& error) const {
    error = impl_->error;
    return impl_->error.empty();
}

int HttpServer::bind(const std::string& host, int port, std::string& error) {
    if (port < 0 || port > 65535) {
        error = "port " + std::to_string(port) + " is out of range 1-65535";
        return -1;
    }
    const int bound =
        daemonkit::bindHttp(*impl_->server, {host, static_cast<std::uint16_t>(port)}, error);
    if (bound > 0) {
        const char* scheme = impl_->backend.settings().tlsCert.empty() ? "http" : "https";
        impl_->backend.setServedBase(std::string(scheme) + "://" + servedHost(host) + ":" +
                                     std::to_string(bound) + "/");
    }
    return bound;
}

int HttpServer::bind(const std::string& host, int port) {
    std::string error;
    return bind(host, port, error);
}

bool HttpServer::serve() { return impl_->server->listen_after_bind(); }

void HttpServer::stop() { impl_->server->stop(); }

}  // namespace backend
