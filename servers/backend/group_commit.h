// Group commit, shared by both storage engines: writes queue up for one writer thread,
// which runs everything queued in one transaction, each write in its own savepoint so that
// a refused or failed write undoes only itself. A write reports success only once its
// batch is committed, so a commit (and its flush to disk) is paid once per batch instead
// of once per write.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "servers/backend/storage.h"

namespace backend {

// What an engine does for the writer thread, on a connection of its own. Any call may
// throw; after a throw from begin(), endJob(), commit() or rollback() the writer drops
// this batch writer and makes a fresh one for the next batch.
class BatchWriter {
  public:
    virtual ~BatchWriter() = default;
    // Starts the batch's transaction and the first write's savepoint.
    virtual void begin() = 0;
    // Where the current write runs its statements.
    virtual SqlTransaction& transaction() = 0;
    // Ends the current write: its savepoint is undone unless `keep`, then released; with
    // `more`, the next write's savepoint is opened.
    virtual void endJob(bool keep, bool more) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
};

class GroupCommit {
  public:
    using Connect = std::function<std::unique_ptr<BatchWriter>()>;

    // `writers` threads, each with its own batch writer: while one batch commits (and
    // waits for its flush to disk), the next one runs.
    GroupCommit(Connect connect, int writers = 1);
    ~GroupCommit();  // runs what is queued, then stops the writer
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // Storage::write's contract: true when `work` returned true and its batch committed;
    // an exception of `work` or of the commit is rethrown here.
    bool write(const std::function<bool(SqlTransaction&)>& work);

    static constexpr std::size_t kMaxBatch = 64;

  private:
    struct Job {
        explicit Job(const std::function<bool(SqlTransaction&)>* w) : work(w) {}
        const std::function<bool(SqlTransaction&)>* work;
        bool result = false;
        std::exception_ptr error;
        std::atomic<bool> done{false};
        std::condition_variable finished;
    };

    void writerLoop();
    void runBatch(std::unique_ptr<BatchWriter>& writer, std::vector<Job*>& batch);
    void failAll(std::vector<Job*>& batch, const std::exception_ptr& error);

    Connect connect_;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<Job*> queue_;
    std::atomic<std::size_t> pending_{0};
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace backend
