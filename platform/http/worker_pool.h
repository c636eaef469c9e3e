// The process's HTTP workers, shared by the clients of every world (internal to
// platform/http). Jobs run on a few threads; ordered jobs run one at a time in the order
// they were submitted, whichever world submitted them, so their servers see them in a
// fixed order. A running job can be aborted from any thread without waiting: its socket
// is shut down and the worker finishes at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http/client.h"

namespace http::detail {

using Clock = std::chrono::steady_clock;

// One request and what became of it. Every field the worker and the main loop both touch
// is guarded by the pool's mutex.
struct Job {
    RequestId id = 0;
    Request request;
    bool ordered = false;
    enum class State { Queued, Running, Done } state = State::Queued;
    bool cancelled = false;        // the answer is not wanted any more
    bool timedOut = false;         // stopped at its deadline
    Clock::time_point deadline{};  // set when it starts running
    int abortFd = -1;              // a duplicate of the running request's socket, for shutdown()
    std::uint64_t doneOrder = 0;   // completions counted across the pool
    Response response;
};

class WorkerPool {
  public:
    static constexpr int kWorkers = 4;
    // The pool of this process, made on first use and ended with its last user.
    static std::shared_ptr<WorkerPool> shared();
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(const std::shared_ptr<Job>& job);
    // The answer is not wanted: a queued job is dropped (and reads Done), a running one is
    // aborted. Never waits.
    void cancel(Job& job);
    // Stops running jobs past their deadline; call with the lock held.
    void reapExpiredLocked(Clock::time_point now);
    // Waits until done() holds (called with the lock held), stopping jobs at their deadlines
    // meanwhile, or until `until`. Returns done().
    bool waitFor(const std::function<bool()>& done, Clock::time_point until);

    std::mutex& mutex() { return mutex_; }

  private:
    WorkerPool();
    void workerLoop();
    std::shared_ptr<Job> nextLocked();
    void abortLocked(Job& job);
    static Response perform(WorkerPool& pool, const std::shared_ptr<Job>& job);

    std::mutex mutex_;
    std::condition_variable wake_;     // workers: a job was queued, or the pool stops
    std::condition_variable changed_;  // waiters: a job finished
    std::deque<std::shared_ptr<Job>> ordered_, unordered_;
    std::vector<std::shared_ptr<Job>> running_;
    bool orderedRunning_ = false;
    std::uint64_t completions_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace http::detail
