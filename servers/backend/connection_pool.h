// A fixed set of database connections lent to one thread at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "servers/backend/storage.h"

namespace backend {

template <class Connection>
class ConnectionPool {
  public:
    void add(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
        ready_.notify_one();
    }

    // Hands a connection back to the pool when it goes out of scope.
    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> c)
            : pool_(pool), c_(std::move(c)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (c_) pool_.add(std::move(c_));
        }
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }
        // A connection left in an unknown state is dropped instead of returned.
        void discard() { c_.reset(); }

      private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> c_;
    };

    Lease take() {
        std::unique_lock lock(mutex_);
        // A pool that lost its connections must not hang a request forever.
        if (!ready_.wait_for(lock, std::chrono::seconds(30), [this] { return !idle_.empty(); })) {
            throw StorageError("no database connection free within 30 s");
        }
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(c));
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace backend
