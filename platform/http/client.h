// Non-blocking HTTP requests for game code: sent on worker threads, answered on the main
// loop of the world that made them. A request owned by a behaviour is abandoned, its
// callback never called, when that behaviour is destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/system.h"
#include "platform/http/form.h"

namespace engine {
class World;
}

namespace http {

using Headers = std::map<std::string, std::string>;

struct Request {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // http://host:port/path or https://...
    std::string body;            // POST only
    std::string contentType = "application/x-www-form-urlencoded";
    Headers headers;
    int timeoutMs = 15000;
};

struct Response {
    int status = 0;  // HTTP status; 0 when the request never got an answer
    std::string body;
    std::string error;  // network error text; empty when an answer came
    bool networkError() const { return !error.empty(); }
    bool httpError() const { return status >= 400; }
};

using RequestId = std::uint64_t;
using Callback = std::function<void(const Response&)>;

// Splits "scheme://host[:port]/path?query" into the origin and the path.
bool splitUrl(const std::string& url, std::string& origin, std::string& path, bool& https);

class Client : public engine::System {
  public:
    explicit Client(engine::World& world);
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    RequestId send(Request request, Callback onDone, engine::Handle<engine::Behaviour> owner = {});
    RequestId post(const std::string& url, const Form& form, Callback onDone,
                   engine::Handle<engine::Behaviour> owner = {}, Headers headers = {});
    RequestId get(const std::string& url, Callback onDone,
                  engine::Handle<engine::Behaviour> owner = {}, Headers headers = {});
    void cancel(RequestId id);
    std::size_t inFlight() const;

    // Delivers finished requests; the world calls it before Update each frame.
    void beforeUpdate() override;
    // Blocks the calling thread until every request has an answer (tests, shutdown).
    void waitIdle(int maxMs = 10000);

    // The client of the current world, made on first use.
    static Client& Of(engine::World& world);

  private:
    struct Pending {
        RequestId id;
        Request request;
        Callback onDone;
        engine::Handle<engine::Behaviour> owner;
        bool owned;
        bool cancelled = false;
        Response response;
    };
    void workerLoop();
    static Response perform(const Request& request);

    engine::World& world_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Pending>> queue_;
    std::vector<std::shared_ptr<Pending>> done_;
    std::vector<std::shared_ptr<Pending>> inFlight_;
    std::vector<std::shared_ptr<Pending>> delivering_;
    std::vector<std::thread> workers_;
    RequestId lastId_ = 0;
    bool stopping_ = false;
};

}  // namespace http
