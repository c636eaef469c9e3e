// A world's HTTP client over the shared workers: sending, cancelling, the replayable
// frame wait and delivery on the main loop.
#include "platform/http/client.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/http/worker_pool.h"

namespace http {

namespace {
using detail::Job;
// How long a replayable frame waits at most; every request ends at its own time-out long
// before, so reaching this means a fault in the workers.
constexpr auto kFrameWaitLimit = std::chrono::minutes(10);
}  // namespace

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

Client::Client(engine::World& world)
    : world_(world),
      pool_(detail::WorkerPool::shared()),
      replayable_(world.options().replayable && !world.options().realClock) {
    world_.addSystem(this);
}

Client::~Client() {
    // Unlike cancel(), this aborts in replayable worlds too. Workers share ownership of each job,
    // so one still running may outlive this client.
    for (const Pending& p : pending_) pool_->cancel(*p.job);
    world_.removeSystem(this);
}

Client& Client::Of(engine::World& world) { return world.service<Client>(); }

RequestId Client::send(Request request, Callback onDone, engine::Handle<engine::Behaviour> owner) {
    auto job = std::make_shared<Job>();
    job->id = ++lastId_;
    job->request = std::move(request);
    job->ordered = replayable_;
    Pending p;
    p.job = job;
    p.onDone = std::move(onDone);
    // Read before the move below can empty the handle. beforeUpdate needs it to tell a request
    // that never had an owner from one whose owner has since been destroyed.
    p.owned = static_cast<bool>(owner);
    p.owner = std::move(owner);
    pending_.push_back(std::move(p));
    pool_->submit(job);
    return job->id;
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
    // Searches delivering_ too, so a callback can cancel an answer that is later in the same
    // delivery round.
    for (auto* list : {&pending_, &delivering_})
        for (Pending& p : *list)
            if (p.job->id == id && !p.cancelled) {
                p.cancelled = true;
                // In replayable mode the job runs on, and beforeFrame still waits for it; only its
                // callback is skipped.
                if (!replayable_) pool_->cancel(*p.job);
            }
}

// Call with the pool's mutex held, since workers write the job states; waitFor does so. True when
// nothing is pending.
bool Client::allAnsweredLocked() const {
    return std::all_of(pending_.begin(), pending_.end(),
                       [](const Pending& p) { return p.job->state == Job::State::Done; });
}

void Client::beforeFrame() {
    if (!replayable_ || pending_.empty()) return;
    if (!pool_->waitFor([this] { return allAnsweredLocked(); },
                        detail::Clock::now() + kFrameWaitLimit))
        engine::Log::Error("HTTP: a request outlived every time-out; the frame goes on without it");
}

void Client::beforeUpdate() {
    {
        std::lock_guard lock(pool_->mutex());
        // A normal client never waits in beforeFrame, so its frames enforce the deadlines here. An
        // aborted job turns Done only once its worker returns, often in a later frame.
        pool_->reapExpiredLocked(detail::Clock::now());
        if (replayable_) {
            // In send order: an answer waits for the ones sent before it.
            auto firstOpen = std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) {
                return p.job->state != Job::State::Done;
            });
            // With jobs 1 and 3 done and 2 still running, only 1 moves; 3 stays pending behind 2.
            std::move(pending_.begin(), firstOpen, std::back_inserter(delivering_));
            pending_.erase(pending_.begin(), firstOpen);
        } else {
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->job->state == Job::State::Done) {
                    delivering_.push_back(std::move(*it));
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
            // Pending order is send order, so completion order has to be restored: if job 3
            // finished before job 1, it is delivered first. Jobs cancelled while queued keep
            // doneOrder 0 and sort to the front, where the loop below skips them.
            std::sort(delivering_.begin(), delivering_.end(),
                      [](const Pending& a, const Pending& b) {
                          return a.job->doneOrder < b.job->doneOrder;
                      });
        }
    }
    // On the main loop; owners destroyed meanwhile abandon theirs. The job is done, so its
    // answer is no longer written by any worker.
    for (std::size_t i = 0; i < delivering_.size(); ++i) {
        const Pending& p = delivering_[i];
        if (p.cancelled || (p.owned && !p.owner)) continue;
        // Runs after the lock is released, because a callback may call send or cancel, which take
        // the same non-recursive mutex. A new send goes to pending_, so the reference into
        // delivering_ stays valid and its answer waits for a later frame.
        if (p.onDone) p.onDone(p.job->response);
    }
    delivering_.clear();
}

// Delivers nothing: callbacks still run in the next beforeUpdate. Returns silently when maxMs runs
// out first.
void Client::waitIdle(int maxMs) {
    pool_->waitFor([this] { return allAnsweredLocked(); },
                   detail::Clock::now() + std::chrono::milliseconds(maxMs));
}

}  // namespace http
