// The HTTP server on Asio: binding, the accept loop with its cap per address, TLS, the
// worker threads that answer, and the routes (scripts, connectivity check, health,
// metrics) with the per-request log line.
//
// Threads: one accepts; `threads` of the settings each run the I/O context of their share
// of the connections and answer their requests; as many again answer the requests that may
// wait for a password hash. Reading and writing never block a thread, so a connection that
// is slow to send holds none.
#include "servers/backend/http_server.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <thread>

#include "servers/backend/form_decoding.h"
#include "servers/backend/http_connection.h"
#include "servers/common/listen_socket.h"

namespace backend {
namespace {

using namespace web;

bool isLoopback(const std::string& addr) {
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

// "/any/folder/kx_Login.php" -> "kx_Login"; empty for other paths.
std::string scriptOf(const std::string& path) {
    if (path.size() < 5 || path.compare(path.size() - 4, 4, ".php") != 0) return {};
    auto slash = path.rfind('/');
    // Traced for "/any/folder/kx_Login.php" (24 characters): slash is 11, so the name starts at 12
    // and is 24 - 4 - 11 - 1 = 8 long. Without a slash, rfind gives npos, and the unsigned
    // arithmetic wraps around: the start becomes 0 and the length size - 4, which is still right.
    std::string name = path.substr(slash + 1, path.size() - 4 - slash - 1);
    // An overlong name counts as no script, so serveScript() answers it with 404 and the backend
    // never sees it.
    if (name.size() > 64) return {};
    return name;
}

// The host of links to a server listening on `host`: a wildcard address is no address to
// give anyone, so the machine's name stands in for it.
std::string servedHost(const std::string& host) {
    if (host != "0.0.0.0" && host != "::" && !host.empty()) return host;
    char name[256] = {};
    // The last byte is left out of the size and stays zero, so the name is terminated even if the
    // system cut it short.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    return name;
}

// The steady clock does not jump when the wall clock is set, so the 10 s gap in warn() holds.
std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// `last` holds the time of the last warning of this kind, 0 for none yet. After one at 50,000 ms,
// a call at 59,999 stays silent and one at 60,000 logs. Several threads may get past the time
// check together with the same old value; the compare-exchange lets just one of them log.
void web::ConnectionShared::warn(std::atomic<std::int64_t>& last, const std::string& what) {
    const std::int64_t now = steadyMilliseconds();
    std::int64_t before = last.load();
    if (before != 0 && now - before < 10'000) return;
    if (!last.compare_exchange_strong(before, now)) return;
    spdlog::warn("{} (more like it are counted in the metrics, not logged, for 10 s)", what);
}

// The order of the members matters, since they are destroyed in reverse. The slow threads are
// joined first, while the contexts they post to still exist; then the connection contexts go, with
// the handlers that own connections. Those connections use `shared` and `addresses` in their
// destructors, so both must be declared before the contexts.
struct HttpServer::Impl {
    Backend& backend;
    // Set by the constructor when TLS cannot be set up, and read through ok(); the constructor
    // itself does not throw for that.
    std::string error;
    std::atomic<bool> failed{false};

    ConnectionShared shared;
    AddressCounts addresses;
    // Empty when serving plain HTTP; admit() picks the connection type by it.
    std::optional<asio::ssl::context> tls;
    // The acceptor has a thread of its own, so that accepting never waits for an answer.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io};
    // Held by pointer because an io_context cannot be moved when the vector grows, and sockets
    // keep referring to theirs.
    std::vector<std::unique_ptr<asio::io_context>> connectionIo;
    // Without these guards, run() would return at once on a context that has no connection yet.
    // stop() drops them so that the threads can end.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    // Needs no lock: accept() runs once in bind(), before serving, and afterwards on the
    // acceptor's thread.
    std::size_t nextIo = 0;
    asio::thread_pool slowThreads;

    explicit Impl(Backend& b)
        : backend(b),
          addresses(b.settings().maxConnectionsPerAddress),
          slowThreads(static_cast<std::size_t>(b.settings().threads)) {
        const auto& s = b.settings();
        shared.deadline = std::chrono::milliseconds(s.requestDeadlineMilliseconds);
        shared.maxBodyBytes = s.maxBodyBytes;
        shared.metrics = &backend.metrics();
        for (int i = 0; i < s.threads; ++i) {
            // One thread runs each context, so handlers of the same connection cannot overlap and
            // the connections need no locks of their own.
            connectionIo.push_back(std::make_unique<asio::io_context>(1));
            keepRunning.push_back(asio::make_work_guard(*connectionIo.back()));
        }
        shared.slowThreads = &slowThreads;
        // The path is decoded just as in route(), so that an escaped name is classed by what it
        // will run as: "/%6Bx_Login.php?a=1" gives "kx_Login" here too.
        shared.slow = [](const RawRequest& req) {
            const std::string_view target = req.target();
            return Backend::hashesPasswords(
                scriptOf(decodeUrl(target.substr(0, target.find('?')), false)));
        };
        // Failures become a 500 here because an exception leaving dispatch() on an I/O thread
        // would reach runIo(), which stops the whole server.
        shared.answer = [this](const RawRequest& req, const std::string& remote) {
            try {
                return route(req, remote);
            } catch (const std::exception& e) {
                spdlog::error("answering {} {}: {}", remote, std::string(req.target()), e.what());
                return textResponse(500, "Server error.", req.version());
            }
        };
        if (!s.tlsCert.empty()) {
            try {
                tls.emplace(asio::ssl::context::tls_server);
                // With the older protocols switched off, TLS 1.2 and newer remain.
                tls->set_options(asio::ssl::context::default_workarounds |
                                 asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                                 asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                                 asio::ssl::context::no_compression);
                tls->use_certificate_chain_file(s.tlsCert);
                tls->use_private_key_file(s.tlsKey, asio::ssl::context::pem);
            } catch (const std::exception& e) {
                error = "cannot load the TLS certificate or key: " + std::string(e.what());
            }
        }
    }

    // Section: accepting.

    void accept() {
        // Connections are dealt out in turn: with three contexts they go to 0, 1, 2, 0 and so on.
        // Naming the context here ties the new socket to it, while this handler still runs on the
        // acceptor's thread.
        auto& target = *connectionIo[nextIo++ % connectionIo.size()];
        acceptor.async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || shared.stopping) return;
            if (ec) {
                // Out of file descriptors, most likely: try again shortly rather than stop
                // serving.
                shared.warn(acceptFailureWarning, "cannot accept a connection: " + ec.message());
                // The pause keeps a lasting failure from turning into a busy loop of accepts that
                // fail at once.
                acceptRetry.expires_after(std::chrono::milliseconds(50));
                acceptRetry.async_wait([this](beast::error_code e) {
                    if (!e && !shared.stopping) accept();
                });
                return;
            }
            admit(std::move(socket));
            accept();
        });
    }

    void admit(tcp::socket socket) {
        beast::error_code ec;
        const auto peer = socket.remote_endpoint(ec);
        // The client is already gone; the socket closes as it goes out of scope.
        if (ec) return;
        std::string remote = peer.address().to_string();
        socket.set_option(tcp::no_delay(true), ec);
        const bool admitted = addresses.tryAdd(remote);
        if (!admitted) {
            backend.metrics().recordConnectionRefused();
            shared.warn(shared.lastRefusalWarning,
                        "connections from " + remote + " refused: it holds " +
                            std::to_string(backend.settings().maxConnectionsPerAddress) +
                            " (max_connections_per_address)");
        }
        // An empty slot gives nothing back on destruction, so a refused connection does not lower
        // a count it never raised.
        AddressSlot slot = admitted ? AddressSlot(addresses, remote) : AddressSlot();
        // The connection starts on its own thread, where all its handlers run.
        const auto executor = socket.get_executor();
        if (tls) {
            if (!admitted) return;  // a TLS refusal would cost a handshake: just close
            auto c = std::make_shared<Connection<TlsStream>>(
                TlsStream(beast::tcp_stream(std::move(socket)), *tls), std::move(remote),
                std::move(slot), shared);
            // The posted lambda keeps the connection alive until start() has handed ownership on
            // to its own pending handlers.
            asio::post(executor, [c] { c->start(); });
            return;
        }
        auto c = std::make_shared<Connection<PlainStream>>(
            beast::tcp_stream(std::move(socket)), std::move(remote), std::move(slot), shared);
        asio::post(executor, [c, admitted] {
            if (admitted)
                c->start();
            else
                c->refuse();
        });
    }

    // Kept apart from the other warning times, so that one kind of warning does not silence
    // another.
    std::atomic<std::int64_t> acceptFailureWarning{0};

    // Section: routes (on any I/O thread).

    RawResponse route(const RawRequest& req, const std::string& remote) {
        const unsigned version = req.version();
        const bool head = req.method() == http::verb::head;
        if (req.method() != http::verb::get && req.method() != http::verb::post && !head) {
            RawResponse r = textResponse(405, "Method not allowed.", version);
            r.set(http::field::allow, "GET, HEAD, POST");
            return r;
        }
        const std::string_view target = req.target();
        const std::size_t question = target.find('?');
        // The '?' is looked for before decoding, so an escaped "%3F" stays part of the path. A '+'
        // is left as it is, since it means a space only in query and form text.
        const std::string path = decodeUrl(target.substr(0, question), false);
        // HEAD takes the same routes as GET. A POST to "/metrics" or "/healthz" falls through to
        // serveScript().
        const bool get = !(req.method() == http::verb::post);

        RawResponse r;
        if (get && path == "/metrics") {
            r = serveMetrics(remote, version);
        } else if (get && path == "/healthz") {
            const bool up = backend.databaseReachable();
            r = textResponse(up ? 200 : 503, up ? "ok\n" : "database unreachable\n", version,
                             "text/plain");
        } else if (get && !path.empty() && path.back() == '/') {
            // The client's connectivity check may ask for the base address itself, which
            // may have folders in front of the scripts ("/", "/game/").
            r = textResponse(200, "korvo-backend\n", version, "text/plain");
        } else {
            // A HEAD request runs the script in full, with all its effects; only the body is
            // dropped afterwards.
            r = serveScript(req, path,
                            question == std::string_view::npos ? std::string_view()
                                                               : target.substr(question + 1),
                            remote);
        }
        if (head) r.body().clear();  // the length stays that of the body a GET gets
        return r;
    }

    RawResponse serveMetrics(const std::string& remote, unsigned version) {
        // The allowed addresses are compared as text, so an entry must be spelled as the socket
        // prints the address.
        const auto& allow = backend.settings().metricsAllow;
        if (!isLoopback(remote) && std::find(allow.begin(), allow.end(), remote) == allow.end())
            return textResponse(403, "Forbidden.", version, "text/plain");
        return textResponse(200, backend.metrics().render(backend.storage().faults()), version,
                            "text/plain; version=0.0.4");
    }

    RawResponse serveScript(const RawRequest& req, const std::string& path, std::string_view query,
                            const std::string& remote) {
        auto start = std::chrono::steady_clock::now();
        Request r;
        r.script = scriptOf(path);
        r.method = std::string(req.method_string());
        r.remoteAddr = remote;
        // Query fields, then the body's; the last value of a repeated field wins.
        addUrlEncodedFields(query, r.form);
        if (!addBodyFields(req[http::field::content_type], req.body(), r.form))
            return textResponse(400, "Malformed form body.", req.version());
        const std::string_view auth = req[http::field::authorization];
        // The scheme and its space make 7 characters: "Bearer abc" leaves "abc". Without the
        // header the view is empty and no token is set.
        if (auth.substr(0, 7) == "Bearer ") r.bearer = std::string(auth.substr(7));

        Reply reply =
            r.script.empty() ? Reply::http(404, "Unknown script.", "-") : backend.handle(r);

        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Names that lead nowhere share one label, so that clients cannot add an entry to the
        // metrics for each name they make up.
        const std::string script = r.script.empty() || reply.status == 404 ? "unknown" : r.script;
        backend.metrics().recordRequest(script, reply.op, reply.status, seconds);
        if (backend.settings().logRequests) {
            // Never the fields: they hold passwords, keys and tokens.
            spdlog::info("{} {} {} {} {} {:.2f}ms", remote, r.method, script, reply.op,
                         reply.status, seconds * 1000);
        }
        return textResponse(reply.status, std::move(reply.body), req.version(), reply.contentType);
    }

    // Section: binding and running.

    int bind(const daemonkit::HostPort& where, std::string& why) {
        beast::error_code ec;
        tcp::resolver resolver(io);
        // With the passive flag, an empty host resolves to the wildcard address.
        const auto found =
            resolver.resolve(where.host, std::to_string(where.port), tcp::resolver::passive, ec);
        if (ec || found.empty()) {
            why = "cannot listen on " + where.text() + ": host \"" + where.host +
                  "\" does not resolve";
            return -1;
        }
        // Takes the first resolved address that can be listened on. The acceptor is closed before
        // each try because a failed bind leaves it open; `ec` ends up clear after a success and
        // otherwise holds the last failure.
        for (const auto& entry : found) {
            acceptor.close(ec);
            acceptor.open(entry.endpoint().protocol(), ec);
            if (ec) continue;
            // A restart may reuse a port in TIME_WAIT; a port another process serves is
            // refused (no SO_REUSEPORT).
            acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
            acceptor.bind(entry.endpoint(), ec);
            if (ec) continue;
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
            if (!ec) break;
        }
        if (ec || !acceptor.is_open()) {
            acceptor.close(ec);
            why =
                "cannot listen on " + where.text() + ": " + daemonkit::listenFailure(where, false);
            return -1;
        }
        // Only queues the first accept; its handler runs once serve() runs `io`. Clients that
        // connect before then wait in the listen backlog.
        accept();
        // Asked of the socket because port 0 lets the system choose one.
        return acceptor.local_endpoint().port();
    }

    // Blocks until the server has stopped, with the calling thread serving as the acceptor's. A
    // successful bind() must come first, since its pending accept is what keeps `io` running.
    bool serve() {
        std::vector<std::thread> more;
        // Capturing `c` by reference is sound because the vector no longer changes after the
        // constructor.
        for (auto& c : connectionIo) more.emplace_back([this, &c] { runIo(*c); });
        runIo(io);
        for (auto& t : more) t.join();
        return !failed;
    }

    void runIo(asio::io_context& context) {
        try {
            context.run();
        } catch (const std::exception& e) {
            spdlog::error("HTTP server: {}", e.what());
            failed = true;
            stop();
        }
    }

    void stop() {
        // Set before the rest, so that handlers already running neither accept again nor wait for
        // another request.
        shared.stopping = true;
        // The acceptor, its timer and the guards are not safe to touch from several threads, so
        // they are handled on the acceptor's thread, whichever thread calls stop().
        asio::post(io, [this] {
            beast::error_code ignored;
            acceptor.close(ignored);
            acceptRetry.cancel();
            shared.closeAll();
            // Comes after closeAll(), whose posted closes count as work: each context still runs
            // them before its run() returns.
            keepRunning.clear();
        });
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
    // The range check above keeps this cast lossless; 65537 would otherwise become port 1.
    const int bound = impl_->bind({host, static_cast<std::uint16_t>(port)}, error);
    if (bound > 0) {
        const char* scheme = impl_->backend.settings().tlsCert.empty() ? "http" : "https";
        // Built from the port really bound, so links are right for port 0 as well.
        impl_->backend.setServedBase(std::string(scheme) + "://" + servedHost(host) + ":" +
                                     std::to_string(bound) + "/");
    }
    return bound;
}

int HttpServer::bind(const std::string& host, int port) {
    std::string error;
    return bind(host, port, error);
}

bool HttpServer::serve() { return impl_->serve(); }

void HttpServer::stop() { impl_->stop(); }

}  // namespace backend
