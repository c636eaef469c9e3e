// The shared HTTP workers: queues, the ordered lane, deadlines and aborts, and the request
// itself over cpp-httplib.
#include "platform/http/worker_pool.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace http::detail {

std::shared_ptr<WorkerPool> WorkerPool::shared() {
    // Process-wide by design: one pool for the worlds of a process, not state of a world.
    static std::mutex guard;
    static std::weak_ptr<WorkerPool> current;
    std::lock_guard lock(guard);
    if (auto pool = current.lock()) return pool;
    std::shared_ptr<WorkerPool> pool(new WorkerPool());
    current = pool;
    return pool;
}

WorkerPool::WorkerPool() {
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { workerLoop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto* queue : {&ordered_, &unordered_}) {
            for (auto& job : *queue) {
                job->cancelled = true;
                job->state = Job::State::Done;
            }
            queue->clear();
        }
        // Running requests end at once instead of at their time-outs.
        for (auto& job : running_) {
            job->cancelled = true;
            abortLocked(*job);
        }
    }
    wake_.notify_all();
    changed_.notify_all();
    for (auto& t : workers_) t.join();
}

void WorkerPool::submit(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard lock(mutex_);
        (job->ordered ? ordered_ : unordered_).push_back(job);
    }
    wake_.notify_all();
}

void WorkerPool::cancel(Job& job) {
    {
        std::lock_guard lock(mutex_);
        job.cancelled = true;
        if (job.state == Job::State::Queued) {
            auto& queue = job.ordered ? ordered_ : unordered_;
            std::erase_if(queue, [&](const std::shared_ptr<Job>& j) { return j.get() == &job; });
            job.state = Job::State::Done;
        } else if (job.state == Job::State::Running) {
            abortLocked(job);
        }
    }
    changed_.notify_all();
}

void WorkerPool::abortLocked(Job& job) {
    // shutdown() wakes a worker blocked in connect, send or receive on that socket; the
    // duplicate keeps the socket alive, so the descriptor cannot name another one by now.
    if (job.abortFd >= 0) ::shutdown(job.abortFd, SHUT_RDWR);
}

void WorkerPool::reapExpiredLocked(Clock::time_point now) {
    for (auto& job : running_)
        if (!job->timedOut && now >= job->deadline) {
            job->timedOut = true;
            abortLocked(*job);
        }
}

bool WorkerPool::waitFor(const std::function<bool()>& done, Clock::time_point until) {
    std::unique_lock lock(mutex_);
    while (!done()) {
        const Clock::time_point now = Clock::now();
        reapExpiredLocked(now);
        if (now >= until) return done();
        // Wake for the next deadline; a job that starts meanwhile is caught within 100 ms.
        Clock::time_point next = std::min(until, now + std::chrono::milliseconds(100));
        for (const auto& job : running_)
            if (!job->timedOut) next = std::min(next, job->deadline);
        changed_.wait_until(lock, next);
    }
    return true;
}

std::shared_ptr<Job> WorkerPool::nextLocked() {
    std::shared_ptr<Job> job;
    if (!orderedRunning_ && !ordered_.empty()) {
        job = std::move(ordered_.front());
        ordered_.pop_front();
        orderedRunning_ = true;
    } else if (!unordered_.empty()) {
        job = std::move(unordered_.front());
        unordered_.pop_front();
    }
    return job;
}

void WorkerPool::workerLoop() {
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            while (!stopping_ && !(job = nextLocked())) wake_.wait(lock);
            if (stopping_) return;
            job->state = Job::State::Running;
            // The time-out runs from the start, not from the queue.
            job->deadline =
                Clock::now() + std::chrono::milliseconds(std::max(1, job->request.timeoutMs));
            running_.push_back(job);
        }
        Response r = perform(*this, job);
        {
            std::lock_guard lock(mutex_);
            std::erase(running_, job);
            if (job->ordered) orderedRunning_ = false;
            if (job->abortFd >= 0) ::close(job->abortFd);
            job->abortFd = -1;
            if (job->timedOut) {
                r = Response{};
                r.error = job->request.method + " " + job->request.url + " timed out after " +
                          std::to_string(job->request.timeoutMs) + " ms";
            }
            job->response = std::move(r);
            job->doneOrder = ++completions_;
            job->state = Job::State::Done;
        }
        changed_.notify_all();
        wake_.notify_all();  // the next ordered job may run now
    }
}

Response WorkerPool::perform(WorkerPool& pool, const std::shared_ptr<Job>& job) {
    const Request& request = job->request;
    Response out;
    std::string origin, path;
    bool https = false;
    if (!splitUrl(request.url, origin, path, https)) {
        out.error = "Malformed URL: " + request.url;
        return out;
    }
    httplib::Client cli(origin);
    cli.set_tcp_nodelay(true);
    const auto seconds = request.timeoutMs / 1000;
    const auto micros = (request.timeoutMs % 1000) * 1000;
    cli.set_connection_timeout(seconds, micros);
    cli.set_read_timeout(seconds, micros);
    cli.set_write_timeout(seconds, micros);
    // Keeps a duplicate of the socket for aborts; a job stopped before it had a socket
    // gets a socket that is shut down at once.
    cli.set_socket_options([&pool, job](socket_t sock) {
        std::lock_guard lock(pool.mutex_);
        if (job->cancelled || job->timedOut || pool.stopping_)
            ::shutdown(sock, SHUT_RDWR);
        else {
            if (job->abortFd >= 0) ::close(job->abortFd);  // a reconnect: the new socket counts
            job->abortFd = ::dup(sock);
        }
    });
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

}  // namespace http::detail
