// The schema's numbered steps in the SQL both engines share (only the generated key
// differs), and the start-up that runs the missing ones.
#include "servers/backend/schema.h"

#include <iterator>
#include <span>
#include <string>

namespace backend {
namespace {

// Version 1: the tables as they were before the schema kept a version. Each statement is
// idempotent, so a database made before versions were kept passes this step unchanged.
constexpr const char* kVersion1[] = {
    R"(CREATE TABLE IF NOT EXISTS accounts (
        id {ID},
        login TEXT NOT NULL,
        login_key TEXT NOT NULL UNIQUE,
        nick TEXT NOT NULL,
        nick_key TEXT NOT NULL UNIQUE,
        email TEXT NOT NULL DEFAULT '',
        email_key TEXT NOT NULL DEFAULT '',
        password_hash TEXT NOT NULL DEFAULT '',
        auth_type TEXT NOT NULL DEFAULT 'veyra',
        provider_id TEXT NOT NULL DEFAULT '',
        active BIGINT NOT NULL DEFAULT 1,
        verify_key TEXT NOT NULL DEFAULT '',
        status BIGINT NOT NULL DEFAULT 0,
        kills BIGINT NOT NULL DEFAULT 0,
        deaths BIGINT NOT NULL DEFAULT 0,
        score BIGINT NOT NULL DEFAULT 0,
        coins BIGINT NOT NULL DEFAULT 0,
        playtime BIGINT NOT NULL DEFAULT 0,
        ip TEXT NOT NULL DEFAULT '',
        meta TEXT NOT NULL DEFAULT '',
        friends TEXT NOT NULL DEFAULT '',
        user_date TEXT NOT NULL DEFAULT '',
        created BIGINT NOT NULL DEFAULT 0,
        last_login BIGINT NOT NULL DEFAULT 0))",
    "CREATE INDEX IF NOT EXISTS accounts_by_score ON accounts (score DESC, id)",
    "CREATE INDEX IF NOT EXISTS accounts_by_email ON accounts (email_key)",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_provider ON accounts (auth_type, provider_id)
        WHERE provider_id <> '')",
    R"(CREATE TABLE IF NOT EXISTS account_values (
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        vkey TEXT NOT NULL,
        vvalue TEXT NOT NULL,
        PRIMARY KEY (account_id, vkey)))",
    R"(CREATE TABLE IF NOT EXISTS sessions (
        token_hash TEXT PRIMARY KEY,
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        created BIGINT NOT NULL,
        expires BIGINT NOT NULL))",
    "CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions (account_id)",
    R"(CREATE TABLE IF NOT EXISTS bans (
        account_id BIGINT PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        reason TEXT NOT NULL,
        ip TEXT NOT NULL,
        author TEXT NOT NULL,
        created BIGINT NOT NULL))",
    "CREATE INDEX IF NOT EXISTS bans_by_ip ON bans (ip)",
    R"(CREATE TABLE IF NOT EXISTS purchases (
        seq {ID},
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        type_id BIGINT NOT NULL,
        item_id BIGINT NOT NULL,
        UNIQUE (account_id, type_id, item_id)))",
    R"(CREATE TABLE IF NOT EXISTS receipts (
        transaction_id TEXT PRIMARY KEY,
        account_id BIGINT NOT NULL,
        product_id TEXT NOT NULL,
        coins BIGINT NOT NULL,
        created BIGINT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS resets (
        account_id BIGINT PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
        server_key_hash TEXT NOT NULL,
        client_key_hash TEXT NOT NULL,
        confirmed BIGINT NOT NULL DEFAULT 0,
        expires BIGINT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS tickets (
        id {ID},
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        user_name TEXT NOT NULL,
        title TEXT NOT NULL,
        message TEXT NOT NULL,
        reply TEXT NOT NULL DEFAULT '',
        closed BIGINT NOT NULL DEFAULT 0,
        created BIGINT NOT NULL))",
    "CREATE INDEX IF NOT EXISTS tickets_by_account ON tickets (account_id, closed)",
    R"(CREATE TABLE IF NOT EXISTS clans (
        id {ID},
        name TEXT NOT NULL,
        name_key TEXT NOT NULL UNIQUE,
        description TEXT NOT NULL,
        date TEXT NOT NULL,
        score BIGINT NOT NULL DEFAULT 0,
        all_can_invite BIGINT NOT NULL DEFAULT 0,
        is_public BIGINT NOT NULL DEFAULT 0,
        created BIGINT NOT NULL))",
    "CREATE INDEX IF NOT EXISTS clans_by_score ON clans (score DESC, id)",
    R"(CREATE TABLE IF NOT EXISTS clan_members (
        seq {ID},
        clan_id BIGINT NOT NULL REFERENCES clans (id) ON DELETE CASCADE,
        account_id BIGINT NOT NULL UNIQUE REFERENCES accounts (id) ON DELETE CASCADE,
        role BIGINT NOT NULL))",
    "CREATE INDEX IF NOT EXISTS clan_members_by_clan ON clan_members (clan_id, seq)",
    R"(CREATE TABLE IF NOT EXISTS clan_requests (
        clan_id BIGINT NOT NULL REFERENCES clans (id) ON DELETE CASCADE,
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        PRIMARY KEY (clan_id, account_id)))",
    R"(CREATE TABLE IF NOT EXISTS clan_invitations (
        clan_id BIGINT NOT NULL REFERENCES clans (id) ON DELETE CASCADE,
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        PRIMARY KEY (clan_id, account_id)))",
};

// Version 2: sign-in limits kept in the database, so that every backend on it counts the
// same failures.
constexpr const char* kVersion2[] = {
    R"(CREATE TABLE IF NOT EXISTS login_limits (
        limit_key TEXT PRIMARY KEY,
        failures BIGINT NOT NULL,
        window_start BIGINT NOT NULL,
        blocked_until BIGINT NOT NULL))",
};

// Version 3: budgets over time for what players add to their own records (budgets.h).
constexpr const char* kVersion3[] = {
    R"(CREATE TABLE IF NOT EXISTS budgets (
        account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        kind TEXT NOT NULL,
        level BIGINT NOT NULL,
        at BIGINT NOT NULL,
        capacity BIGINT NOT NULL,
        seconds BIGINT NOT NULL,
        PRIMARY KEY (account_id, kind)))",
};

// The version arrays differ in length; a span lets them sit in one table of steps. It only points
// at the arrays, which live as long as the program.
struct Step {
    std::span<const char* const> statements;
};

// Step i brings the schema to version i + 1. Append new steps; never edit a released one.
const Step kSteps[] = {{kVersion1}, {kVersion2}, {kVersion3}};

// Puts the engine's own key column in place of each {ID} marker: on PostgreSQL "id {ID}," becomes
// "id BIGSERIAL PRIMARY KEY,". It edits its own copy of the text, and a statement without the
// marker comes back unchanged.
std::string forDialect(std::string sql, SqlDialect dialect) {
    // SQLite takes AUTOINCREMENT only on a column typed exactly INTEGER PRIMARY KEY. With it, the
    // id of a deleted row is not given out again, much as a PostgreSQL sequence moves on.
    const std::string id = dialect == SqlDialect::SQLite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                                         : "BIGSERIAL PRIMARY KEY";
    // 4 is the length of "{ID}". Searching from the start again each time still ends, because the
    // replacement doesn't contain the marker.
    for (auto pos = sql.find("{ID}"); pos != std::string::npos; pos = sql.find("{ID}"))
        sql.replace(pos, 4, id);
    return sql;
}

}  // namespace

// The version is the number of steps, so three steps mean version 3 and appending one to kSteps
// raises it with no second constant to change.
int schemaVersion() { return static_cast<int>(std::size(kSteps)); }

// Finds the present version, runs the steps above it and records the new one, all inside one
// transaction so that tables and recorded version change together. On PostgreSQL the advisory lock
// comes first, because even CREATE TABLE IF NOT EXISTS can collide when two sessions run it at
// once. The lock is released when the transaction ends, and it works only while every backend asks
// for the same number.
int createSchema(Storage& storage, std::int64_t now) {
    int from = 0;
    storage.write([&](SqlTransaction& tx) {
        // Two backends starting on one PostgreSQL database upgrade it one after the other.
        if (storage.dialect() == SqlDialect::PostgreSQL)
            tx.run("SELECT pg_advisory_xact_lock(7158)");
        // Created before it is read, so the SELECT below also works on an empty database. The
        // table holds one row, with id 1.
        tx.run(R"(CREATE TABLE IF NOT EXISTS schema_version (
            id BIGINT PRIMARY KEY,
            version BIGINT NOT NULL,
            started BIGINT NOT NULL))");
        // No row has two possible meanings: an empty database, or one whose tables are older than
        // the version record. The check for the accounts table tells them apart.
        const SqlResult row = tx.run("SELECT version FROM schema_version WHERE id = 1");
        from = row.empty() ? 0 : static_cast<int>(row.rows[0].integer(0));
        // Tables made before the schema kept its version are version 1.
        if (row.empty()) {
            // Each engine lists its tables in its own catalog. The PostgreSQL query keeps to the
            // current schema, so an accounts table elsewhere in the same database isn't mistaken
            // for this one.
            const char* accountsExist =
                storage.dialect() == SqlDialect::SQLite
                    ? "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'accounts'"
                    : "SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND "
                      "tablename = 'accounts'";
            // Any row means the table is there. Starting from 1 skips the first step and lets the
            // caller tell an old database from an empty one, which gives 0.
            if (!tx.run(accountsExist).empty()) from = 1;
        }
        // Has to come before the record is written. With version 4 found and 3 known here, the
        // loop would run nothing but the UPDATE would set the record back to 3, and a newer
        // program would then repeat its fourth step.
        if (from > schemaVersion())
            throw StorageError("the database's schema is version " + std::to_string(from) +
                               ", newer than this korvo-backend's (" +
                               std::to_string(schemaVersion()) + "): run a newer korvo-backend");
        // v is both the version reached so far and the index of the next step. From version 1, v
        // takes 1 and 2 and runs kVersion2 and kVersion3; from 3 nothing runs. The order matters,
        // since later tables refer to accounts.
        for (int v = from; v < schemaVersion(); ++v)
            for (const char* statement : kSteps[v].statements)
                tx.run(forDialect(statement, storage.dialect()));
        // Also the start-up's proof that the database takes a write.
        if (row.empty())
            tx.run("INSERT INTO schema_version (id, version, started) VALUES (1, ?, ?)",
                   {std::int64_t{schemaVersion()}, now});
        else
            tx.run("UPDATE schema_version SET version = ?, started = ? WHERE id = 1",
                   {std::int64_t{schemaVersion()}, now});
        return true;
    });
    // The version found at the start, not the one reached, so a caller can tell whether an upgrade
    // took place.
    return from;
}

// Leaves out the schema_version table on purpose, so a following createSchema() has to recognise
// the database by its accounts table. It then starts from 1 even if version 2 was built here; step
// 2 runs again and passes because of its IF NOT EXISTS.
void createOlderSchema(Storage& storage, int version) {
    storage.write([&](SqlTransaction& tx) {
        // A version beyond the known steps stops at the last one, and 0 or less creates nothing.
        for (int v = 0; v < version && v < schemaVersion(); ++v)
            for (const char* statement : kSteps[v].statements)
                tx.run(forDialect(statement, storage.dialect()));
        return true;
    });
}

}  // namespace backend
