// Non-blocking HTTP requests for game code: sent on the process's shared workers, answered
// on the main loop of the world that made them. A request owned by a behaviour is
// abandoned, its callback never called, when that behaviour is destroyed.
//
// Two modes. Normal (the window client, servers): answers are delivered in the order they
// complete. Replayable (WorldOptions::replayable: tests and korvo-sim): answers are
// delivered in send order, each in the frame after its request, because the next frame
// waits in real time until every request of the world is answered; requests of all
// replayable worlds reach their servers one at a time in the order they were sent. A
// request's time-out runs in real time in both modes, from the moment it is sent out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

namespace detail {
class WorkerPool;
struct Job;
}  // namespace detail

class Client : public engine::System {
  public:
    explicit Client(engine::World& world);
    // Never waits for a request: running ones are aborted and their answers dropped.
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    RequestId send(Request request, Callback onDone, engine::Handle<engine::Behaviour> owner = {});
    RequestId post(const std::string& url, const Form& form, Callback onDone,
                   engine::Handle<engine::Behaviour> owner = {}, Headers headers = {});
    RequestId get(const std::string& url, Callback onDone,
                  engine::Handle<engine::Behaviour> owner = {}, Headers headers = {});
    // The answer is dropped. A normal client also stops the request; a replayable one lets
    // it reach its server, so that what the server sees does not depend on timing.
    void cancel(RequestId id);
    // Requests sent and not yet delivered (or dropped).
    std::size_t inFlight() const { return pending_.size(); }
    bool replayable() const { return replayable_; }

    // Replayable: waits until every request of this world has its answer.
    void beforeFrame() override;
    // Delivers finished requests; the world calls it before Update each frame.
    void beforeUpdate() override;
    // Blocks the calling thread until every request has an answer (tests, shutdown).
    void waitIdle(int maxMs = 10000);

    // The client of the current world, made on first use.
    static Client& Of(engine::World& world);

  private:
    struct Pending {
        std::shared_ptr<detail::Job> job;
        Callback onDone;
        engine::Handle<engine::Behaviour> owner;
        bool owned = false;
        bool cancelled = false;  // main loop only; the workers read the job's own flag
    };
    bool allAnsweredLocked() const;

    engine::World& world_;
    std::shared_ptr<detail::WorkerPool> pool_;
    bool replayable_ = false;
    std::vector<Pending> pending_;     // in send order
    std::vector<Pending> delivering_;  // scratch of beforeUpdate
    RequestId lastId_ = 0;
};

}  // namespace http
