// A fixed number of database connections, lent to one thread at a time. A connection
// dropped on the way (it failed in a way that leaves it unusable) is opened anew; while
// that fails, each failure is logged and counted and the opening is tried again, waiting
// longer each time, so the pool never shrinks silently and comes back to full strength as
// soon as the database opens again.
#pragma once

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "servers/backend/storage.h"

namespace backend {

template <class Connection>
class ConnectionPool {
    using Clock = std::chrono::steady_clock;

  public:
    using Open = std::function<std::unique_ptr<Connection>()>;

    // `open` makes one connection (throwing on failure); `faults` counts failed re-opens.
    ConnectionPool(Open open, StorageFaults& faults) : open_(std::move(open)), faults_(faults) {}

    // Opens `n` connections at start-up; the first failure is thrown.
    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            auto c = open_();
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(c));
            ++size_;
        }
    }

    // Hands a connection back to the pool when it goes out of scope.
    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> c)
            : pool_(pool), c_(std::move(c)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (c_) pool_.giveBack(std::move(c_));
        }
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }
        // A connection left in an unknown state is dropped, and a fresh one opened.
        void discard() {
            c_.reset();
            pool_.lost();
        }

      private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> c_;
    };

    Lease take() {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        std::unique_lock lock(mutex_);
        for (;;) {
            if (missing_ > 0 && !reopening_ && Clock::now() >= nextTry_) {
                lock.unlock();
                reopen(true);
                lock.lock();
                continue;
            }
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return Lease(*this, std::move(c));
            }
            // With every connection lost and the last try to open one failed, waiting
            // cannot help: say why now instead of holding the request.
            if (missing_ == size_ && !reopening_)
                throw StorageError("no database connection: " + lastError_);
            auto until = deadline;
            if (missing_ > 0) until = std::min(until, nextTry_);
            ready_.wait_until(lock, until);
            if (Clock::now() >= deadline)
                throw StorageError("no database connection free within 30 s");
        }
    }

  private:
    void giveBack(std::unique_ptr<Connection> c) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(c));
        }
        ready_.notify_one();
    }

    // A fresh connection in place of a dropped one is tried at once.
    void lost() {
        {
            std::lock_guard lock(mutex_);
            ++missing_;
            nextTry_ = Clock::now();
        }
        reopen(false);
    }

    // One try to open a missing connection, unless another thread is trying or the pause
    // after the last failure has not passed. Each failed `retry` doubles the pause (from
    // 0.1 s to 30 s); a try for a connection just lost keeps it.
    void reopen(bool retry) {
        int missing = 0;
        {
            std::lock_guard lock(mutex_);
            if (missing_ == 0 || reopening_ || Clock::now() < nextTry_) return;
            reopening_ = true;
        }
        try {
            auto c = open_();
            {
                std::lock_guard lock(mutex_);
                reopening_ = false;
                missing = --missing_;
                idle_.push_back(std::move(c));
                if (failing_)
                    spdlog::info("database connection opened again ({} of {} still missing)",
                                 missing, size_);
                failing_ = missing > 0 && failing_;
                pause_ = std::chrono::milliseconds(0);
            }
            ready_.notify_all();
        } catch (const std::exception& e) {
            faults_.reconnectFailures.fetch_add(1, std::memory_order_relaxed);
            std::lock_guard lock(mutex_);
            reopening_ = false;
            failing_ = true;
            lastError_ = e.what();
            pause_ = std::clamp(retry ? pause_ * 2 : pause_, std::chrono::milliseconds(100),
                                std::chrono::milliseconds(30'000));
            nextTry_ = Clock::now() + pause_;
            spdlog::error(
                "cannot open a database connection in place of a lost one: {} ({} of {} "
                "missing; trying again in {} ms)",
                lastError_, missing_, size_, pause_.count());
            ready_.notify_all();
        }
    }

    Open open_;
    StorageFaults& faults_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int size_ = 0;
    int missing_ = 0;
    bool reopening_ = false;
    bool failing_ = false;
    std::string lastError_;
    std::chrono::milliseconds pause_{0};
    Clock::time_point nextTry_{};
};

}  // namespace backend
