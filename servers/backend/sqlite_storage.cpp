// The embedded storage engine: SQLite in WAL mode with a pool of connections for reads
// and one writer thread that commits queued writes together (SQLite's own busy waiting
// is far slower than one writer, and one commit per write caps the write rate).
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "servers/backend/connection_pool.h"
#include "servers/backend/storage.h"

namespace backend {
namespace {

class SqliteConnection {
  public:
    explicit SqliteConnection(const std::string& path) {
        // Memory statistics put one process-wide mutex around every SQLite allocation,
        // which all connections then queue on; nothing here reads them. Only possible
        // before SQLite initialises, so a later call changes nothing and is harmless.
        static const bool configured = [] {
            return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
        }();
        (void)configured;
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw StorageError("cannot open SQLite database " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        // Checkpoints (and their fsync) run on the storage's own thread, never inside a write.
        exec("PRAGMA wal_autocheckpoint=0");
    }

    // Copies what it can of the WAL into the database without waiting for anyone.
    void checkpoint() {
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    // Transaction control through the statement cache: no parsing per request.
    void control(const char* sql) { run(sql, {}); }

    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "unknown";
            sqlite3_free(err);
            throw StorageError(std::string("SQLite: ") + why + " in: " + sql);
        }
    }

    SqlResult run(std::string_view sql, const SqlParams& params) {
        sqlite3_stmt* stmt = prepare(sql);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) {
            throw StorageError("parameter count mismatch in: " + std::string(sql));
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
                sqlite3_bind_int64(stmt, index, *n);
            } else {
                const auto& s = std::get<std::string>(params[i]);
                sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()),
                                  SQLITE_TRANSIENT);
            }
        }
        SqlResult result;
        int columns = sqlite3_column_count(stmt);
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                std::string why = sqlite3_errmsg(db_);
                int ext = sqlite3_extended_errcode(db_);
                sqlite3_reset(stmt);
                if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
                    throw UniqueViolation("SQLite: " + why);
                }
                throw StorageError("SQLite: " + why);
            }
            SqlRow row;
            row.cells.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.cells.emplace_back(text ? std::string(text, sqlite3_column_bytes(stmt, c))
                                            : std::string());
            }
            result.rows.push_back(std::move(row));
        }
        result.affected = sqlite3_changes(db_);
        sqlite3_reset(stmt);
        return result;
    }

  private:
    sqlite3_stmt* prepare(std::string_view sql) {
        auto it = statements_.find(std::string(sql));
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            throw StorageError("SQLite: " + std::string(sqlite3_errmsg(db_)) +
                               " in: " + std::string(sql));
        }
        statements_.emplace(std::string(sql), stmt);
        return stmt;
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

class SqliteTransaction final : public SqlTransaction {
  public:
    explicit SqliteTransaction(SqliteConnection& c) : c_(c) {}
    SqlResult run(std::string_view sql, const SqlParams& params) override {
        return c_.run(sql, params);
    }

  private:
    SqliteConnection& c_;
};

class SqliteStorage final : public Storage {
  public:
    SqliteStorage(std::string path, int connections) : path_(std::move(path)) {
        if (path_.empty()) throw StorageError("empty SQLite path");
        auto parent = std::filesystem::path(path_).parent_path();
        if (!parent.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(parent, ec);
        }
        for (int i = 0; i < std::max(1, connections); ++i)
            pool_.add(std::make_unique<SqliteConnection>(path_));
        checkpointer_ = std::thread([this] { checkpointLoop(); });
        writer_ = std::thread([this] { writerLoop(); });
    }

    ~SqliteStorage() override {
        {
            std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        writer_.join();
        {
            std::lock_guard lock(stopMutex_);
            checkpointStopping_ = true;
        }
        stopChanged_.notify_all();
        checkpointer_.join();
    }

    SqlDialect dialect() const override { return SqlDialect::SQLite; }
    std::string describe() const override { return "sqlite:" + path_; }

    void read(const std::function<void(SqlTransaction&)>& work) override {
        auto c = pool_.take();
        c->control("BEGIN");
        try {
            SqliteTransaction tx(*c);
            work(tx);
            c->control("COMMIT");
        } catch (...) {
            rollback(c);
            throw;
        }
    }

    // Group commit: writes queue up for the one writer thread, which commits everything
    // queued in one transaction, each write in its own savepoint so that a refused or
    // failed write undoes only itself. A write reports success only once its batch is
    // committed.
    bool write(const std::function<bool(SqlTransaction&)>& work) override {
        Job job(&work);
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(&job);
            pending_.store(queue_.size(), std::memory_order_release);
        }
        queued_.notify_one();
        // A commit takes tens of microseconds; a sleeping thread here wakes much later, so
        // look for the answer a little before going to sleep.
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

    // A connection that cannot even roll back is replaced by a fresh one.
    template <class Lease>
    void rollback(Lease& c) {
        try {
            c->control("ROLLBACK");
        } catch (...) {
            c.discard();
            try {
                pool_.add(std::make_unique<SqliteConnection>(path_));
            } catch (...) {
            }
        }
    }

    // A writer connection that cannot even roll back is replaced at the next batch.
    void rollbackWriter() {
        try {
            writerConnection_->control("ROLLBACK");
        } catch (...) {
            writerConnection_.reset();
        }
    }

    static constexpr std::size_t kMaxBatch = 64;
    static constexpr std::chrono::microseconds kSpin{200};

    void writerLoop() {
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
            runBatch(batch);
            lock.lock();
            for (Job* j : batch) {
                j->done.store(true, std::memory_order_release);
                j->finished.notify_one();
            }
        }
    }

    void checkpointLoop() {
        std::unique_ptr<SqliteConnection> c;
        try {
            c = std::make_unique<SqliteConnection>(path_);
        } catch (const StorageError&) {
            return;
        }
        std::unique_lock lock(stopMutex_);
        for (;;) {
            stopChanged_.wait_for(lock, std::chrono::milliseconds(200),
                                  [this] { return checkpointStopping_; });
            if (checkpointStopping_) break;
            lock.unlock();
            c->checkpoint();
            lock.lock();
        }
        lock.unlock();
        c->checkpoint();
    }

    struct Job {
        explicit Job(const std::function<bool(SqlTransaction&)>* w) : work(w) {}
        const std::function<bool(SqlTransaction&)>* work;
        bool result = false;
        std::exception_ptr error;
        std::atomic<bool> done{false};
        std::condition_variable finished;
    };

    // Runs `batch` and every write that queues up while it runs (up to kMaxBatch) in one
    // transaction; `batch` grows by the writes taken in.
    void runBatch(std::vector<Job*>& batch) {
        // The writer keeps a connection of its own: a connection whose cache another
        // connection's commit made stale reads its pages again.
        if (!writerConnection_) {
            try {
                writerConnection_ = std::make_unique<SqliteConnection>(path_);
            } catch (...) {
                for (Job* j : batch) j->error = std::current_exception();
                return;
            }
        }
        SqliteConnection* c = writerConnection_.get();
        try {
            c->control("BEGIN IMMEDIATE");
        } catch (...) {
            for (Job* j : batch) j->error = std::current_exception();
            return;
        }
        bool broken = false;
        for (std::size_t k = 0; k < batch.size(); ++k) {
            Job* j = batch[k];
            if (broken) {
                j->error = std::make_exception_ptr(
                    StorageError("SQLite: transaction lost after an earlier failure"));
                continue;
            }
            c->control("SAVEPOINT job");
            bool keep = false;
            try {
                SqliteTransaction tx(*c);
                keep = (*j->work)(tx);
                j->result = keep;
            } catch (...) {
                j->error = std::current_exception();
            }
            try {
                if (!keep) c->control("ROLLBACK TO job");
                c->control("RELEASE job");
            } catch (...) {
                broken = true;
                if (!j->error) j->error = std::current_exception();
            }
            if (k + 1 == batch.size() && batch.size() < kMaxBatch) {
                std::lock_guard lock(queueMutex_);
                while (!queue_.empty() && batch.size() < kMaxBatch) {
                    batch.push_back(queue_.front());
                    queue_.pop_front();
                }
                pending_.store(queue_.size(), std::memory_order_release);
            }
        }
        try {
            if (broken) throw StorageError("SQLite: savepoint failed, batch rolled back");
            c->control("COMMIT");
        } catch (...) {
            auto error = std::current_exception();
            rollbackWriter();
            for (Job* j : batch) {
                j->result = false;
                if (!j->error) j->error = error;
            }
        }
    }

    std::string path_;
    ConnectionPool<SqliteConnection> pool_;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<Job*> queue_;
    std::atomic<std::size_t> pending_{0};
    bool stopping_ = false;
    std::unique_ptr<SqliteConnection> writerConnection_;  // used by the writer thread only
    std::thread writer_;

    std::thread checkpointer_;
    std::mutex stopMutex_;
    std::condition_variable stopChanged_;
    bool checkpointStopping_ = false;
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int connections) {
    return std::make_unique<SqliteStorage>(path, connections);
}

}  // namespace backend
