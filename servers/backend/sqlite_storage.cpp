// The embedded storage engine: SQLite in WAL mode with a pool of connections for reads
// and group commit for writes (group_commit.h); a thread of its own checkpoints the WAL.
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "servers/backend/connection_pool.h"
#include "servers/backend/group_commit.h"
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

    // Copies what it can of the WAL into the database without waiting for anyone; empty
    // when done (or busy, which the next one retries), else the engine's reason.
    std::string checkpoint() {
        const int rc =
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc == SQLITE_OK || rc == SQLITE_BUSY) return {};
        return sqlite3_errmsg(db_);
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

// The writer's connection for group commit. It is the writer's own: a connection whose
// cache another connection's commit made stale reads its pages again.
class SqliteBatchWriter final : public BatchWriter {
  public:
    explicit SqliteBatchWriter(const std::string& path) : c_(path), tx_(c_) {
        // A statement's temporary results (RETURNING rows) stay in memory: as a temporary
        // file each one cost a tenth of a millisecond, which the single writer pays for
        // every write of a batch. Writes keep nothing large there.
        c_.exec("PRAGMA temp_store=MEMORY");
    }

    void begin() override {
        c_.control("BEGIN IMMEDIATE");
        c_.control("SAVEPOINT job");
    }
    SqlTransaction& transaction() override { return tx_; }
    void endJob(bool keep, bool more) override {
        if (!keep) c_.control("ROLLBACK TO job");
        c_.control("RELEASE job");
        if (more) c_.control("SAVEPOINT job");
    }
    void commit() override { c_.control("COMMIT"); }
    void rollback() override { c_.control("ROLLBACK"); }

  private:
    SqliteConnection c_;
    SqliteTransaction tx_;
};

class SqliteStorage final : public Storage {
  public:
    SqliteStorage(std::string path, int connections)
        : path_(std::move(path)),
          pool_([this] { return std::make_unique<SqliteConnection>(path_); }, faults_) {
        if (path_.empty()) throw StorageError("empty SQLite path");
        auto parent = std::filesystem::path(path_).parent_path();
        if (!parent.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(parent, ec);
        }
        pool_.fill(std::max(1, connections));
        checkpointer_ =
            std::thread([this, c = openCheckpointer()]() mutable { checkpointLoop(std::move(c)); });
        writer_ = std::make_unique<GroupCommit>(
            [this] { return std::make_unique<SqliteBatchWriter>(path_); });
    }

    ~SqliteStorage() override {
        writer_.reset();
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

    // SQLite's own busy waiting is far slower than one writer: every write goes through
    // the one writer thread's group commit.
    bool write(const std::function<bool(SqlTransaction&)>& work) override {
        return writer_->write(work);
    }

    // A connection that cannot even roll back is replaced by a fresh one.
    template <class Lease>
    void rollback(Lease& c) {
        try {
            c->control("ROLLBACK");
        } catch (...) {
            c.discard();
        }
    }

    // The checkpoint thread's own connection; null (logged and counted) when it cannot be
    // opened, in which case the thread tries again later.
    std::unique_ptr<SqliteConnection> openCheckpointer() {
        try {
            return std::make_unique<SqliteConnection>(path_);
        } catch (const StorageError& e) {
            faults_.checkpointFailures.fetch_add(1, std::memory_order_relaxed);
            spdlog::error(
                "WAL checkpoints stopped: cannot open their connection: {} (trying again)",
                e.what());
            return nullptr;
        }
    }

    // Checkpoints every 200 ms. Without a connection it tries to open one, waiting longer
    // after each failure (up to a minute); a connection whose checkpoint fails is closed
    // and opened anew, so the WAL never grows for ever unnoticed.
    void checkpointLoop(std::unique_ptr<SqliteConnection> c) {
        constexpr std::chrono::milliseconds kEvery{200};
        std::chrono::milliseconds pause{1000};
        bool failing = false;
        std::unique_lock lock(stopMutex_);
        for (;;) {
            stopChanged_.wait_for(lock, c ? kEvery : pause, [this] { return checkpointStopping_; });
            if (checkpointStopping_) break;
            lock.unlock();
            if (!c) {
                c = openCheckpointer();
                pause = c ? std::chrono::milliseconds(1000)
                          : std::min(pause * 2, std::chrono::milliseconds(60'000));
            }
            if (c) {
                const std::string why = c->checkpoint();
                if (why.empty()) {
                    faults_.checkpoints.fetch_add(1, std::memory_order_relaxed);
                    if (failing) spdlog::info("WAL checkpoints work again");
                    failing = false;
                } else {
                    faults_.checkpointFailures.fetch_add(1, std::memory_order_relaxed);
                    if (!failing)
                        spdlog::error("WAL checkpoint failed: {} (reopening its connection)", why);
                    failing = true;
                    c.reset();
                }
            }
            lock.lock();
        }
        lock.unlock();
        if (c) c->checkpoint();
    }

    std::string path_;
    ConnectionPool<SqliteConnection> pool_;
    std::unique_ptr<GroupCommit> writer_;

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
