// Worker threads that perform requests with cpp-httplib and hand answers back to the
// world's main loop.
#include "platform/http/client.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

#include "platform/engine/world.h"

namespace http {

namespace {
constexpr int kWorkers = 4;
}

bool splitUrl(const std::string& url, std::string& origin, std::string& path, bool& https) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string s = url.substr(0, scheme);
    if (s != "http" && s != "https") return false;
    https = s == "https";
    auto slash = url.find('/', scheme + 3);
    origin = slash == std::string::npos ? url : url.substr(0, slash);
    path = slash == std::string::npos ? "/" : url.substr(slash);
    return origin.size() > scheme + 3;
}

Client::Client(engine::World& world) : world_(world) {
    world_.addSystem(this);
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { workerLoop(); });
}

Client::~Client() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& p : queue_) p->cancelled = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
    world_.removeSystem(this);
}

Client& Client::Of(engine::World& world) { return world.service<Client>(); }

RequestId Client::send(Request request, Callback onDone, engine::Handle<engine::Behaviour> owner) {
    auto p = std::make_shared<Pending>();
    p->request = std::move(request);
    p->onDone = std::move(onDone);
    p->owned = static_cast<bool>(owner);
    p->owner = std::move(owner);
    {
        std::lock_guard lock(mutex_);
        p->id = ++lastId_;
        queue_.push_back(p);
        inFlight_.push_back(p);
    }
    wake_.notify_one();
    return p->id;
}

RequestId Client::post(const std::string& url, const Form& form, Callback onDone,
                       engine::Handle<engine::Behaviour> owner, Headers headers) {
    Request r;
    r.method = "POST";
    r.url = url;
    r.body = form.encode();
    r.headers = std::move(headers);
    return send(std::move(r), std::move(onDone), std::move(owner));
}

RequestId Client::get(const std::string& url, Callback onDone,
                      engine::Handle<engine::Behaviour> owner, Headers headers) {
    Request r;
    r.url = url;
    r.headers = std::move(headers);
    return send(std::move(r), std::move(onDone), std::move(owner));
}

void Client::cancel(RequestId id) {
    std::lock_guard lock(mutex_);
    for (auto& p : inFlight_)
        if (p->id == id) p->cancelled = true;
}

std::size_t Client::inFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_.size();
}

void Client::workerLoop() {
    while (true) {
        std::shared_ptr<Pending> p;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            p = queue_.front();
            queue_.pop_front();
        }
        Response r = p->cancelled ? Response{} : perform(p->request);
        {
            std::lock_guard lock(mutex_);
            p->response = std::move(r);
            done_.push_back(p);
        }
        idle_.notify_all();
    }
}

Response Client::perform(const Request& request) {
    Response out;
    std::string origin, path;
    bool https = false;
    if (!splitUrl(request.url, origin, path, https)) {
        out.error = "Malformed URL: " + request.url;
        return out;
    }
    httplib::Client cli(origin);
    cli.set_tcp_nodelay(true);
    auto seconds = request.timeoutMs / 1000;
    auto micros = (request.timeoutMs % 1000) * 1000;
    cli.set_connection_timeout(seconds, micros);
    cli.set_read_timeout(seconds, micros);
    cli.set_write_timeout(seconds, micros);
    httplib::Headers headers;
    for (const auto& [k, v] : request.headers) headers.emplace(k, v);
    httplib::Result res = request.method == "POST"
                              ? cli.Post(path, headers, request.body, request.contentType)
                              : cli.Get(path, headers);
    if (!res) {
        out.error =
            request.method + " " + origin + path + " failed: " + httplib::to_string(res.error());
        return out;
    }
    out.status = res->status;
    out.body = res->body;
    return out;
}

void Client::beforeUpdate() {
    {
        std::lock_guard lock(mutex_);
        delivering_.swap(done_);
        for (auto& p : delivering_) std::erase(inFlight_, p);
    }
    // In completion order, on the main loop; owners destroyed meanwhile abandon theirs.
    for (auto& p : delivering_) {
        if (p->cancelled || (p->owned && !p->owner)) continue;
        if (p->onDone) p->onDone(p->response);
    }
    delivering_.clear();
}

void Client::waitIdle(int maxMs) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, std::chrono::milliseconds(maxMs),
                   [this] { return inFlight_.size() == done_.size(); });
}

}  // namespace http
