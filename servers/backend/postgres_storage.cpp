// The PostgreSQL storage engine (libpqxx): a pool of connections for reads, each statement
// prepared once per connection, and group commit for writes (group_commit.h) on a
// connection of its own, so that a durable commit is paid once per batch.
#include <optional>
#include <pqxx/pqxx>
#include <unordered_map>

#include "servers/backend/connection_pool.h"
#include "servers/backend/group_commit.h"
#include "servers/backend/storage.h"

namespace backend {
namespace {

// "?" placeholders become "$1", "$2" ... (our statements hold no "?" in literals).
std::string numberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    int n = 0;
    for (char ch : sql) {
        if (ch == '?') {
            out += '$';
            out += std::to_string(++n);
        } else {
            out += ch;
        }
    }
    return out;
}

class PgConnection {
  public:
    explicit PgConnection(const std::string& url) : c_(url) {}

    pqxx::connection& raw() { return c_; }

    // The name of the prepared statement for `sql`, preparing it on first use.
    const std::string& statement(std::string_view sql) {
        auto it = names_.find(std::string(sql));
        if (it != names_.end()) return it->second;
        std::string name = "s" + std::to_string(names_.size());
        c_.prepare(name, numberPlaceholders(sql));
        return names_.emplace(std::string(sql), std::move(name)).first->second;
    }

  private:
    pqxx::connection c_;
    std::unordered_map<std::string, std::string> names_;
};

template <class Txn>
class PgTransaction final : public SqlTransaction {
  public:
    PgTransaction(PgConnection& c, Txn& w) : c_(c), w_(w) {}

    SqlResult run(std::string_view sql, const SqlParams& params) override {
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (const auto& p : params) {
            if (const auto* n = std::get_if<std::int64_t>(&p)) {
                texts.push_back(std::to_string(*n));
            } else {
                texts.push_back(std::get<std::string>(p));
            }
        }
        pqxx::result r;
        try {
            // Statements without parameters (the schema) run unprepared.
            r = params.empty() ? w_.exec(std::string(sql))
                               : w_.exec_prepared(c_.statement(sql),
                                                  pqxx::prepare::make_dynamic_params(texts));
        } catch (const pqxx::unique_violation& e) {
            throw UniqueViolation(std::string("PostgreSQL: ") + e.what());
        } catch (const pqxx::failure& e) {
            throw StorageError(std::string("PostgreSQL: ") + e.what());
        }
        SqlResult result;
        result.affected = static_cast<std::int64_t>(r.affected_rows());
        result.rows.reserve(r.size());
        for (const auto& row : r) {
            SqlRow out;
            out.cells.reserve(row.size());
            for (const auto& field : row)
                out.cells.emplace_back(field.is_null() ? "" : field.c_str());
            result.rows.push_back(std::move(out));
        }
        return result;
    }

  private:
    PgConnection& c_;
    Txn& w_;
};

// The writer's connection for group commit. Transaction and savepoint control go out as
// plain statements, joined into one round trip where they follow each other.
class PgBatchWriter final : public BatchWriter {
  public:
    explicit PgBatchWriter(const std::string& url) : c_(url) {}

    void begin() override {
        n_.emplace(c_.raw());
        tx_.emplace(c_, *n_);
        control("BEGIN; SAVEPOINT job");
    }
    SqlTransaction& transaction() override { return *tx_; }
    void endJob(bool keep, bool more) override {
        std::string sql =
            keep ? "RELEASE SAVEPOINT job" : "ROLLBACK TO SAVEPOINT job; RELEASE SAVEPOINT job";
        if (more) {
            control(sql + "; SAVEPOINT job");
        } else {
            pending_ = std::move(sql);  // sent with the COMMIT
        }
    }
    void commit() override {
        control(pending_ + "; COMMIT");
        pending_.clear();
        end();
    }
    void rollback() override {
        pending_.clear();
        try {
            control("ROLLBACK");
        } catch (...) {
            end();
            throw;
        }
        end();
    }

  private:
    void control(const std::string& sql) {
        try {
            n_->exec(sql);
        } catch (const pqxx::failure& e) {
            throw StorageError(std::string("PostgreSQL: ") + e.what());
        }
    }
    void end() {
        tx_.reset();
        n_.reset();
    }

    PgConnection c_;
    std::optional<pqxx::nontransaction> n_;
    std::optional<PgTransaction<pqxx::nontransaction>> tx_;
    std::string pending_;
};

class PostgresStorage final : public Storage {
  public:
    // Batches committing at once: a durable commit waits for its flush to disk, and
    // meanwhile the next batches run on the other writers' connections.
    static constexpr int kWriters = 4;

    PostgresStorage(std::string url, int connections)
        : url_(std::move(url)), pool_([this] { return connect(); }, faults_) {
        pool_.fill(std::max(1, connections));
        writer_ = std::make_unique<GroupCommit>(
            [this] {
                try {
                    return std::make_unique<PgBatchWriter>(url_);
                } catch (const pqxx::failure& e) {
                    throw StorageError(std::string("cannot connect to PostgreSQL: ") + e.what());
                }
            },
            kWriters);
    }

    SqlDialect dialect() const override { return SqlDialect::PostgreSQL; }

    std::string describe() const override {
        // Keep the password out of logs: drop the user-info part of the address.
        auto scheme = url_.find("://");
        auto at = url_.find('@');
        if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
            return url_.substr(0, scheme + 3) + url_.substr(at + 1);
        }
        return url_;
    }

    // Reads run without BEGIN and COMMIT: two round trips fewer, each statement still
    // sees committed data.
    void read(const std::function<void(SqlTransaction&)>& work) override {
        auto c = pool_.take();
        guarded(c, [&] {
            pqxx::nontransaction n(c->raw());
            PgTransaction<pqxx::nontransaction> tx(*c, n);
            work(tx);
        });
    }

    bool write(const std::function<bool(SqlTransaction&)>& work) override {
        return writer_->write(work);
    }

  private:
    // Runs `fn` on the leased connection; every engine failure leaves as a StorageError,
    // and a lost connection is dropped for a fresh one.
    template <class Lease, class Fn>
    auto guarded(Lease& c, Fn&& fn) -> decltype(fn()) {
        try {
            return fn();
        } catch (const pqxx::broken_connection& e) {
            c.discard();  // the pool opens a fresh one
            throw StorageError(std::string("PostgreSQL connection lost: ") + e.what());
        } catch (const StorageError&) {
            throw;
        } catch (const pqxx::failure& e) {
            throw StorageError(std::string("PostgreSQL: ") + e.what());
        }
    }

    std::unique_ptr<PgConnection> connect() {
        try {
            return std::make_unique<PgConnection>(url_);
        } catch (const pqxx::failure& e) {
            throw StorageError(std::string("cannot connect to PostgreSQL: ") + e.what());
        }
    }

    std::string url_;
    ConnectionPool<PgConnection> pool_;
    std::unique_ptr<GroupCommit> writer_;
};

}  // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, int connections) {
    return std::make_unique<PostgresStorage>(url, connections);
}

}  // namespace backend
