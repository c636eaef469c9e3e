// The one storage interface of the backend: parameterised SQL in transactions, with an
// embedded SQLite and a PostgreSQL implementation behind it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace backend {

// A bound parameter. Statements use "?" placeholders on both engines; the PostgreSQL
// implementation numbers them itself.
using SqlValue = std::variant<std::int64_t, std::string>;
using SqlParams = std::vector<SqlValue>;

// One result row; NULL reads as the empty string (the schema avoids NULLs).
struct SqlRow {
    std::vector<std::string> cells;

    const std::string& text(std::size_t i) const { return cells.at(i); }
    std::int64_t integer(std::size_t i) const;
};

struct SqlResult {
    std::vector<SqlRow> rows;
    std::int64_t affected = 0;  // rows changed by INSERT, UPDATE or DELETE

    bool empty() const { return rows.empty(); }
};

// Thrown for every failure of the engine (connection lost, constraint broken, bad SQL).
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A unique constraint refused a write; callers that race on purpose catch this one.
class UniqueViolation : public StorageError {
  public:
    using StorageError::StorageError;
};

class SqlTransaction {
  public:
    virtual ~SqlTransaction() = default;
    virtual SqlResult run(std::string_view sql, const SqlParams& params = {}) = 0;
};

enum class SqlDialect { SQLite, PostgreSQL };

// Failures an engine works around by itself (logged once each, retried), counted for the
// metrics so that an operator sees them before they add up.
struct StorageFaults {
    // A pooled connection was lost and a fresh one could not be opened (yet).
    std::atomic<std::uint64_t> reconnectFailures{0};
    // SQLite: the checkpoint thread could not open its connection or checkpoint the WAL.
    std::atomic<std::uint64_t> checkpointFailures{0};
    std::atomic<std::uint64_t> checkpoints{0};  // SQLite: checkpoints done
};

class Storage {
  public:
    virtual ~Storage() = default;

    virtual SqlDialect dialect() const = 0;
    virtual std::string describe() const = 0;  // engine and location, without passwords

    // Runs `work` in one read transaction.
    virtual void read(const std::function<void(SqlTransaction&)>& work) = 0;
    // Runs `work` in one write transaction: committed when it returns true, rolled back
    // when it returns false or throws. Writes are serialised where the engine needs it.
    virtual bool write(const std::function<bool(SqlTransaction&)>& work) = 0;

    const StorageFaults& faults() const { return faults_; }

  protected:
    StorageFaults faults_;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). `connections` bounds the
// pool; throws StorageError when the database cannot be opened.
std::unique_ptr<Storage> openStorage(const std::string& url, int connections);

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int connections);
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, int connections);

}  // namespace backend
