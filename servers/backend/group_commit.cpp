// The writer thread of group commit: it spins briefly before sleeping, since a commit takes
// tens of microseconds and a sleeping thread wakes much later.
#include "servers/backend/group_commit.h"

#include <algorithm>

namespace backend {

namespace {
constexpr std::chrono::microseconds kSpin{200};
}  // namespace

GroupCommit::GroupCommit(Connect connect, int writers) : connect_(std::move(connect)) {
    for (int i = 0; i < std::max(1, writers); ++i) threads_.emplace_back([this] { writerLoop(); });
}

GroupCommit::~GroupCommit() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& t : threads_) t.join();
}

bool GroupCommit::write(const std::function<bool(SqlTransaction&)>& work) {
    Job job(&work);
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(&job);
        pending_.store(queue_.size(), std::memory_order_release);
    }
    queued_.notify_one();
    // Look for the answer a little before going to sleep.
    const auto spinEnd = std::chrono::steady_clock::now() + kSpin;
    while (!job.done.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < spinEnd) {
        std::this_thread::yield();
    }
    {
        // Taking the lock also waits until the writer no longer touches `job`.
        std::unique_lock lock(queueMutex_);
        job.finished.wait(lock, [&] { return job.done.load(std::memory_order_acquire); });
    }
    if (job.error) std::rethrow_exception(job.error);
    return job.result;
}

void GroupCommit::writerLoop() {
    std::unique_ptr<BatchWriter> writer;  // this thread's only
    for (;;) {
        // Stay awake briefly for the next write before sleeping on the queue.
        const auto spinEnd = std::chrono::steady_clock::now() + kSpin;
        while (pending_.load(std::memory_order_acquire) == 0 &&
               std::chrono::steady_clock::now() < spinEnd) {
            std::this_thread::yield();
        }
        std::unique_lock lock(queueMutex_);
        queued_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) return;
        std::vector<Job*> batch(queue_.begin(), queue_.end());
        queue_.clear();
        pending_.store(0, std::memory_order_release);
        lock.unlock();
        runBatch(writer, batch);
        lock.lock();
        for (Job* j : batch) {
            j->done.store(true, std::memory_order_release);
            j->finished.notify_one();
        }
    }
}

void GroupCommit::failAll(std::vector<Job*>& batch, const std::exception_ptr& error) {
    for (Job* j : batch) {
        j->result = false;
        if (!j->error) j->error = error;
    }
}

// Runs `batch` and every write that queues up while it runs (up to kMaxBatch) in one
// transaction; `batch` grows by the writes taken in.
void GroupCommit::runBatch(std::unique_ptr<BatchWriter>& writer, std::vector<Job*>& batch) {
    try {
        if (!writer) writer = connect_();
        writer->begin();
    } catch (...) {
        writer.reset();
        failAll(batch, std::current_exception());
        return;
    }
    for (std::size_t k = 0; k < batch.size(); ++k) {
        Job* j = batch[k];
        bool keep = false;
        try {
            keep = (*j->work)(writer->transaction());
            j->result = keep;
        } catch (...) {
            j->error = std::current_exception();
        }
        if (k + 1 == batch.size() && batch.size() < kMaxBatch) {
            std::lock_guard lock(queueMutex_);
            while (!queue_.empty() && batch.size() < kMaxBatch) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
            pending_.store(queue_.size(), std::memory_order_release);
        }
        try {
            writer->endJob(keep, k + 1 < batch.size());
        } catch (...) {
            // The transaction is in an unknown state: nothing of the batch may stand.
            const auto error = std::current_exception();
            for (std::size_t later = k + 1; later < batch.size(); ++later)
                batch[later]->error = std::make_exception_ptr(
                    StorageError("transaction lost after an earlier failure"));
            try {
                writer->rollback();
            } catch (...) {
                writer.reset();
            }
            failAll(batch, error);
            return;
        }
    }
    try {
        writer->commit();
    } catch (...) {
        const auto error = std::current_exception();
        try {
            writer->rollback();
        } catch (...) {
            writer.reset();
        }
        failAll(batch, error);
    }
}

}  // namespace backend
