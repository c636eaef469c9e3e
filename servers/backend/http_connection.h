// One client connection of the HTTP server, plain or TLS, on Asio: its requests are read
// without holding a thread, each within one deadline for the head and body together,
// then answered and written back. Each connection lives on one thread's I/O context, so
// its handlers never run at once. Only http_server.cpp includes this.
//
// A connection's life: [TLS handshake] -> wait for a request's first bytes (idle) ->
// read head and body (deadline) -> answer -> write -> again or close.
#pragma once

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "servers/backend/metrics.h"

namespace backend::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

using RawRequest = http::request<http::string_body>;
using RawResponse = http::response<http::string_body>;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// A plain-text answer with its length set, for the given request's HTTP version.
inline RawResponse textResponse(int status, std::string body, unsigned version = 11,
                                const std::string& contentType = "text/plain; charset=utf-8") {
    RawResponse r{static_cast<http::status>(status), version};
    r.set(http::field::content_type, contentType);
    r.body() = std::move(body);
    r.prepare_payload();
    return r;
}

// Open connections per client address, each below a cap.
class AddressCounts {
  public:
    explicit AddressCounts(int max) : max_(max) {}

    bool tryAdd(const std::string& address) {
        std::lock_guard lock(mutex_);
        int& n = counts_[address];
        if (n >= max_) {
            if (n == 0) counts_.erase(address);
            return false;
        }
        ++n;
        return true;
    }
    void remove(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(address);
        if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
    }

  private:
    const int max_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> counts_;
};

// One address's place among its open connections, given back when the connection ends.
class AddressSlot {
  public:
    AddressSlot() = default;
    AddressSlot(AddressCounts& counts, std::string address)
        : counts_(&counts), address_(std::move(address)) {}
    AddressSlot(AddressSlot&& o) noexcept
        : counts_(std::exchange(o.counts_, nullptr)), address_(std::move(o.address_)) {}
    AddressSlot& operator=(AddressSlot&&) = delete;
    ~AddressSlot() {
        if (counts_) counts_->remove(address_);
    }

  private:
    AddressCounts* counts_ = nullptr;
    std::string address_;
};

class ConnectionBase {
  public:
    virtual ~ConnectionBase() = default;
    // Ends the connection from any thread (the server is stopping).
    virtual void closeNow() = 0;
};

// What every connection shares with the server.
struct ConnectionShared {
    std::chrono::milliseconds deadline{5000};
    std::uint64_t maxBodyBytes = 64 * 1024;
    // Answers one request; may block, never throws.
    std::function<RawResponse(const RawRequest&, const std::string& remote)> answer;
    // Requests that may wait long (for a password hash) and the threads that answer them.
    std::function<bool(const RawRequest&)> slow;
    asio::thread_pool* slowThreads = nullptr;
    Metrics* metrics = nullptr;
    std::atomic<bool> stopping{false};

    // The open connections, so that a stop can end them all.
    std::mutex openMutex;
    std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> open;

    // Warnings about hostile clients, at most one every 10 s of each kind, so that an attack
    // shows in the log without flooding it; the metrics count every one.
    std::atomic<std::int64_t> lastTimeoutWarning{0};
    std::atomic<std::int64_t> lastRefusalWarning{0};
    void warn(std::atomic<std::int64_t>& last, const std::string& what);

    void closeAll() {
        std::vector<std::shared_ptr<ConnectionBase>> all;
        {
            std::lock_guard lock(openMutex);
            for (auto& [raw, weak] : open)
                if (auto c = weak.lock()) all.push_back(std::move(c));
        }
        for (auto& c : all) c->closeNow();
    }
};

// Waits longer than these are the client's doing; each is bounded so that no connection
// outlives its use.
inline constexpr std::chrono::seconds kKeepAliveIdle{5};
inline constexpr std::chrono::seconds kWriteDeadline{10};
inline constexpr std::chrono::seconds kLingerDeadline{1};
inline constexpr std::uint32_t kHeaderLimit = 16 * 1024;

template <class Stream>
class Connection final : public ConnectionBase,
                         public std::enable_shared_from_this<Connection<Stream>> {
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  public:
    Connection(Stream stream, std::string remote, AddressSlot slot, ConnectionShared& shared)
        : stream_(std::move(stream)),
          remote_(std::move(remote)),
          slot_(std::move(slot)),
          shared_(shared),
          deadline_(stream_.get_executor()) {
        shared_.metrics->connectionOpened();
    }
    ~Connection() override {
        shared_.metrics->connectionClosed();
        std::lock_guard lock(shared_.openMutex);
        shared_.open.erase(this);
    }

    void start() {
        {
            std::lock_guard lock(shared_.openMutex);
            shared_.open.emplace(this, this->weak_from_this());
        }
        if constexpr (kTls) {
            lowest().expires_after(shared_.deadline);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->close();
                                        self->awaitRequest();
                                    });
        } else {
            awaitRequest();
        }
    }

    // Answers 503 without reading a request (the address holds too many connections).
    void refuse() { answerAndClose(textResponse(503, "Too many connections from this address.")); }

    void closeNow() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->close(); });
    }

  private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void awaitRequest() {
        if (shared_.stopping) return close();
        parser_.emplace();
        parser_->body_limit(shared_.maxBodyBytes);
        parser_->header_limit(kHeaderLimit);
        if (buffer_.size() > 0) return readHead();  // the next request arrived with the last
        // Until a request begins, the connection is idle: a first request must begin within
        // the deadline, a later one within the keep-alive time.
        const std::chrono::milliseconds idle =
            answered_ == 0 ? shared_.deadline : std::chrono::milliseconds(kKeepAliveIdle);
        lowest().expires_after(idle);
        stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](
                                                           beast::error_code ec, std::size_t n) {
            if (ec) return self->close();  // went quiet or away: nothing to answer
            self->buffer_.commit(n);
            self->readHead();
        });
    }

    // From the request's first byte, its head and body must all arrive by the deadline,
    // however steadily the bytes trickle.
    void readHead() {
        lowest().expires_never();
        timedOut_ = false;
        deadline_.expires_after(shared_.deadline);
        deadline_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec) return;  // cancelled: the request arrived
            self->timedOut_ = true;
            beast::error_code ignored;
            self->lowest().socket().cancel(ignored);
        });
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return self->failed(ec);
                self->afterHead();
            });
    }

    void afterHead() {
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
            continue_ = {http::status::continue_, parser_->get().version()};
            http::async_write(stream_, continue_,
                              [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec) return self->failed(ec);
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->failed(ec);
                             self->deadline_.cancel();
                             self->dispatch();
                         });
    }

    // The answer is worked out right here on this connection's thread, which blocks on
    // the database meanwhile (well under a millisecond, mostly): one thread hand-over less
    // per request than answering elsewhere, which is what the throughput depends on.
    // A request that may wait for a password hash goes to the slow threads instead, so
    // that it never holds up the other connections of this thread; it comes back here to
    // be written.
    void dispatch() {
        keepAlive_ = parser_->get().keep_alive();
        if (!shared_.slow(parser_->get())) return write(shared_.answer(parser_->get(), remote_));
        asio::post(*shared_.slowThreads,
                   [self = this->shared_from_this(),
                    guard = asio::make_work_guard(stream_.get_executor())]() mutable {
                       RawResponse response =
                           self->shared_.answer(self->parser_->get(), self->remote_);
                       asio::post(self->stream_.get_executor(),
                                  [self, response = std::move(response)]() mutable {
                                      self->write(std::move(response));
                                  });
                   });
    }

    void write(RawResponse response) {
        response_ = std::move(response);
        response_.keep_alive(keepAlive_ && !shared_.stopping);
        lowest().expires_after(kWriteDeadline);
        http::async_write(stream_, response_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              ++self->answered_;
                              if (!self->response_.keep_alive()) return self->finish();
                              self->awaitRequest();
                          });
    }

    void failed(beast::error_code ec) {
        deadline_.cancel();
        if (timedOut_) {
            shared_.metrics->recordRequestTimeout();
            shared_.warn(shared_.lastTimeoutWarning,
                         "a request from " + remote_ + " did not arrive within its deadline");
            return answerAndClose(textResponse(408, "Request took too long."));
        }
        if (ec == http::error::body_limit)
            return answerAndClose(textResponse(413, "Request too large."));
        if (ec == http::error::header_limit)
            return answerAndClose(textResponse(431, "Request header too large."));
        const bool malformed =
            &ec.category() == &http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (malformed) return answerAndClose(textResponse(400, "Bad request."));
        close();  // the client went away
    }

    void answerAndClose(RawResponse response) {
        keepAlive_ = false;
        write(std::move(response));
    }

    // Ends a connection after its last answer: the client reads it before the close,
    // instead of losing it to a reset for the bytes it was still sending.
    void finish() {
        lowest().expires_after(kLingerDeadline);
        if constexpr (kTls) {
            stream_.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->close(); });
        } else {
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain() {
        lowest().async_read_some(asio::buffer(linger_), [self = this->shared_from_this()](
                                                            beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->drain();
        });
    }

    void close() {
        deadline_.cancel();
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    Stream stream_;
    std::string remote_;
    AddressSlot slot_;
    ConnectionShared& shared_;
    asio::steady_timer deadline_;
    bool timedOut_ = false;
    bool keepAlive_ = false;
    std::uint64_t answered_ = 0;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::empty_body> continue_;
    RawResponse response_;
    char linger_[1024];
};

}  // namespace backend::web
