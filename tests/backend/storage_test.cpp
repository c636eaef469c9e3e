// The storage suite: every case runs on SQLite and on a throwaway PostgreSQL cluster.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "servers/backend/accounts.h"
#include "servers/backend/schema.h"
#include "tests/backend/pg_cluster.h"

namespace backend {
namespace {

// Runs the same storage and account cases against two database engines, so that both keep the same
// promises on rollback, uniqueness and concurrency. Each engine type offers a static open and
// removeFiles, which the typed fixture calls without knowing the engine. The fixture opens a fresh
// database with eight connections, creates the schema, and closes the storage before its files are
// removed. In the cases, a write callback that returns false or throws must leave no change
// behind.
struct SqliteEngine {
    // Holds the path of the database opened last, shared by open and removeFiles. Being a function
    // static, it is created on first use.
    static std::filesystem::path& file() {
        static std::filesystem::path current;
        return current;
    }
    static std::unique_ptr<Storage> open(int connections) {
        static int counter = 0;
        // The process id keeps test programs that run side by side apart, and the counter does the
        // same for the databases within one program.
        file() = std::filesystem::temp_directory_path() /
                 ("korvo-storage-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
                  ".sqlite");
        // An earlier process with the same id may have left files under this name, and the case
        // must start from an empty database.
        removeFiles();
        return openSqliteStorage(file().string(), connections);
    }
    // The database and its journal files go with the case that made them.
    static void removeFiles() {
        // With an error_code the removal does not throw, so a file that cannot be deleted does not
        // fail the case.
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file().string() + suffix, ec);
    }
};

struct PostgresEngine {
    // The cluster is shared by all cases, so the separation between them comes from the fresh
    // storage handed out here.
    static std::unique_ptr<Storage> open(int connections) {
        return testing::PgCluster::get().freshStorage(connections);
    }
    static void removeFiles() {}  // the cluster goes at the end of the program
};

// The base class depends on the template parameter, which is why the cases have to reach its
// members through this->.
template <class Engine>
class StorageSuite : public ::testing::Test {
  protected:
    void SetUp() override {
        storage = Engine::open(8);
        createSchema(*storage, 0);
    }
    // The storage is closed first, so no connection still holds the SQLite files when they are
    // deleted.
    void TearDown() override {
        storage.reset();
        Engine::removeFiles();
    }

    // Returns the new id, or -1 when the insert gives none, as for a login or nick already taken.
    // In that case the callback returns false and the transaction is not committed.
    std::int64_t addAccount(const std::string& login, const std::string& nick,
                            std::int64_t coins = 0) {
        Account a;
        a.login = login;
        a.nick = nick;
        a.coins = coins;
        std::optional<std::int64_t> id;
        storage->write([&](SqlTransaction& tx) {
            id = accounts::insert(tx, a);
            return id.has_value();
        });
        return id.value_or(-1);
    }

    std::unique_ptr<Storage> storage;
};

using Engines = ::testing::Types<SqliteEngine, PostgresEngine>;
class EngineNames {
  public:
    // Names the engine in the test output. Any type other than SqliteEngine is reported as
    // PostgreSQL, so a third engine needs its own case here.
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, SqliteEngine> ? "SQLite" : "PostgreSQL";
    }
};
TYPED_TEST_SUITE(StorageSuite, Engines, EngineNames);

TYPED_TEST(StorageSuite, SchemaCreationIsRepeatable) {
    EXPECT_NO_THROW(createSchema(*this->storage, 0));
    EXPECT_NO_THROW(createSchema(*this->storage, 0));
}

// A database of the schema before versions were kept is upgraded at start, in one
// transaction, and keeps its data; a newer schema than ours is refused.
TYPED_TEST(StorageSuite, OlderSchemaIsUpgradedAndNewerRefused) {
    // SetUp has already created the current schema, so the case closes that storage and opens an
    // empty database in which it can build version 1.
    this->storage.reset();
    this->storage = TypeParam::open(4);
    createOlderSchema(*this->storage, 1);
    const auto id = this->addAccount("Old", "OldNick", 70);
    ASSERT_GT(id, 0);
    // The result is the version found before the call: 1 the first time, and the current one the
    // second time, when nothing is left to upgrade.
    EXPECT_EQ(createSchema(*this->storage, 1000), 1);
    EXPECT_EQ(createSchema(*this->storage, 1001), schemaVersion());
    this->storage->read([&](SqlTransaction& tx) {
        EXPECT_EQ(accounts::byId(tx, id)->coins, 70);
        // The query would throw if the upgrade had not created this table, so an empty result also
        // proves that it exists.
        EXPECT_TRUE(tx.run("SELECT limit_key FROM login_limits").empty());
        // The start time is 1001, from the second call, so it is renewed even when no upgrade is
        // needed.
        EXPECT_EQ(tx.run("SELECT version, started FROM schema_version").rows.at(0).cells,
                  (std::vector<std::string>{std::to_string(schemaVersion()), "1001"}));
    });
    // Pretends that a later program has used this database by raising the stored version to one
    // above the current one.
    this->storage->write([&](SqlTransaction& tx) {
        tx.run("UPDATE schema_version SET version = ?", {std::int64_t{schemaVersion() + 1}});
        return true;
    });
    try {
        createSchema(*this->storage, 1002);
        ADD_FAILURE() << "a newer schema was taken";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer than this korvo-backend"), std::string::npos);
    }
}

// Writes share batches: each one's refusal or failure undoes only itself.
TYPED_TEST(StorageSuite, WritesInOneBatchStandOrFallAlone) {
    auto id = this->addAccount("Hal", "HalNick", 0);
    std::atomic<int> kept{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // The remainder spreads the kinds over threads and rounds, so different outcomes
                // can meet in one batch. The 200 writes split into 67 kept, 67 refused and 66
                // failing.
                const int kind = (t + i) % 3;  // 0 kept, 1 refused, 2 failing after its update
                try {
                    const bool ok = this->storage->write([&](SqlTransaction& tx) {
                        // All three kinds make this update first, so a refused or failing write
                        // has something to undo.
                        tx.run("UPDATE accounts SET coins = coins + 1 WHERE id = ?", {id});
                        if (kind == 2) tx.run("SELECT no_such_column FROM accounts");
                        return kind == 0;
                    });
                    (ok ? kept : refused)++;
                } catch (const StorageError&) {
                    ++failed;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(kept + refused + failed, 200);
    EXPECT_GT(refused.load(), 0);
    EXPECT_GT(failed.load(), 0);
    // One coin was added per kept write. A higher balance would mean that an undone update
    // survived, a lower one that a neighbour's failure took a kept update with it.
    this->storage->read(
        [&](SqlTransaction& tx) { EXPECT_EQ(accounts::byId(tx, id)->coins, kept.load()); });
}

TYPED_TEST(StorageSuite, AccountRoundTripsAndNamesAreUniqueWithoutCase) {
    auto id = this->addAccount("Alice", "AliceNick", 1000);
    ASSERT_GT(id, 0);
    // The first try clashes on the login and the second on the nick, both differing from the
    // stored name in case alone.
    EXPECT_EQ(this->addAccount("alice", "Other"), -1);
    EXPECT_EQ(this->addAccount("Bob", "alicenick"), -1);
    // "Bob" was part of a refused insert just above, so this also shows that the refusal did not
    // reserve the login.
    EXPECT_GT(this->addAccount("Bob", "BobNick"), id);
    this->storage->read([&](SqlTransaction& tx) {
        auto a = accounts::byLogin(tx, "ALICE");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->id, id);
        EXPECT_EQ(a->login, "Alice");
        EXPECT_EQ(a->coins, 1000);
        EXPECT_TRUE(accounts::byNick(tx, "bobnick"));
        EXPECT_FALSE(accounts::byId(tx, 9999));
    });
}

TYPED_TEST(StorageSuite, ParametersAreNeverSql) {
    // The texts cover an SQL fragment, quotes and backslash, wildcards, both placeholder styles (?
    // and $1), characters outside ASCII and the empty string. All must come back unchanged.
    const std::vector<std::string> texts = {"'; DROP TABLE accounts; --", "a\"b\\c%_?$1",
                                            "Jürgen 名前 🙂", ""};
    auto id = this->addAccount("Carol", "CarolNick");
    for (const auto& text : texts) {
        this->storage->write([&](SqlTransaction& tx) {
            tx.run("UPDATE accounts SET meta = ? WHERE id = ?", {text, id});
            return true;
        });
        std::string back;
        this->storage->read([&](SqlTransaction& tx) { back = accounts::byId(tx, id)->meta; });
        EXPECT_EQ(back, text);
    }
    this->storage->read([&](SqlTransaction& tx) { EXPECT_TRUE(accounts::byLogin(tx, "Carol")); });
}

TYPED_TEST(StorageSuite, RefusedOrFailedWorkLeavesNothingBehind) {
    auto id = this->addAccount("Dave", "DaveNick", 50);
    // Returning false is an orderly refusal: write reports false without throwing, and the update
    // is undone.
    bool committed = this->storage->write([&](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET coins = 0 WHERE id = ?", {id});
        return false;
    });
    EXPECT_FALSE(committed);
    // Here the second statement fails after the first has changed the row. The error must reach
    // the caller, and the balance must still be 50 afterwards.
    EXPECT_THROW(this->storage->write([&](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET coins = 1 WHERE id = ?", {id});
        tx.run("SELECT no_such_column FROM accounts");
        return true;
    }),
                 StorageError);
    this->storage->read([&](SqlTransaction& tx) { EXPECT_EQ(accounts::byId(tx, id)->coins, 50); });
    // The pool still works after the failure.
    EXPECT_GT(this->addAccount("Erin", "ErinNick"), 0);
}

// Eight threads try five charges each, so 40 charges of 30 ask for 1200 coins where only 500
// exist.
TYPED_TEST(StorageSuite, ConcurrentConditionalChargesNeverOverspend) {
    auto id = this->addAccount("Frank", "FrankNick", 500);
    std::atomic<int> charged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                bool ok = this->storage->write([&](SqlTransaction& tx) {
                    // The balance is tested and lowered in one statement, so no other charge can
                    // slip in between. Once fewer than 30 coins are left, no row matches, affected
                    // is 0 and the write is refused.
                    return tx.run(
                                 "UPDATE accounts SET coins = coins - 30 WHERE id = ? AND coins >= "
                                 "30",
                                 {id})
                               .affected == 1;
                });
                if (ok) ++charged;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(charged.load(), 16);  // 500 / 30
    // 16 charges take 480 of the 500 coins; the remaining 20 are too few for another.
    this->storage->read([&](SqlTransaction& tx) { EXPECT_EQ(accounts::byId(tx, id)->coins, 20); });
}

TYPED_TEST(StorageSuite, SessionsExpireAndEnd) {
    auto id = this->addAccount("Gina", "GinaNick");
    this->storage->write([&](SqlTransaction& tx) {
        accounts::createSession(tx, id, "h1", 100, 200);
        accounts::createSession(tx, id, "h2", 100, 300);
        return true;
    });
    this->storage->read([&](SqlTransaction& tx) {
        EXPECT_EQ(accounts::sessionAccount(tx, "h1", 150), id);
        // The end time is exclusive: a session that runs until 200 is already over at 200.
        EXPECT_FALSE(accounts::sessionAccount(tx, "h1", 200));
        EXPECT_FALSE(accounts::sessionAccount(tx, "nope", 150));
    });
    this->storage->write([&](SqlTransaction& tx) {
        // The hash passed in names the session to keep. All others of the account end, so h1 is
        // gone at 150 although it had not expired.
        accounts::endSessions(tx, id, "h2");
        return true;
    });
    this->storage->read([&](SqlTransaction& tx) {
        EXPECT_FALSE(accounts::sessionAccount(tx, "h1", 150));
        EXPECT_EQ(accounts::sessionAccount(tx, "h2", 150), id);
    });
}

TYPED_TEST(StorageSuite, PurchasesKeepTheirOrderAndCountOnce) {
    auto id = this->addAccount("Hank", "HankNick");
    this->storage->write([&](SqlTransaction& tx) {
        // The third pair repeats the first. The conflict clause skips it without an error, so the
        // line below shows item 4 once, at its first place.
        for (auto [type, item] : {std::pair{0, 4}, std::pair{2, 1}, std::pair{0, 4}}) {
            tx.run(
                "INSERT INTO purchases (account_id, type_id, item_id) VALUES (?, ?, ?) ON CONFLICT "
                "DO NOTHING",
                {id, std::int64_t{type}, std::int64_t{item}});
        }
        return true;
    });
    this->storage->read(
        [&](SqlTransaction& tx) { EXPECT_EQ(accounts::purchaseLine(tx, id), "0,4-2,1-"); });
}

TYPED_TEST(StorageSuite, SavedValuesAreReplacedNotDuplicated) {
    auto id = this->addAccount("Ivy", "IvyNick");
    // The second round meets the key stored by the first, so it takes the update branch and
    // replaces "one" with "two".
    for (const char* v : {"one", "two"}) {
        this->storage->write([&](SqlTransaction& tx) {
            tx.run(
                "INSERT INTO account_values (account_id, vkey, vvalue) VALUES (?, ?, ?) "
                "ON CONFLICT (account_id, vkey) DO UPDATE SET vvalue = excluded.vvalue",
                {id, std::string("loadout"), std::string(v)});
            return true;
        });
    }
    this->storage->read([&](SqlTransaction& tx) {
        auto values = accounts::savedValues(tx, id);
        // An ASSERT and not an EXPECT, because the next line reads the first element and needs it
        // to be there.
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].second, "two");
    });
}

TYPED_TEST(StorageSuite, BansAreFoundByAccountAndAddress) {
    auto id = this->addAccount("Jack", "JackNick");
    this->storage->write([&](SqlTransaction& tx) {
        tx.run(
            "INSERT INTO bans (account_id, name, reason, ip, author, created) VALUES (?, ?, ?, ?, "
            "?, ?)",
            {id, std::string("Jack"), std::string("cheating"), std::string("10.1.2.3"),
             std::string("Admin"), std::int64_t{1}});
        return true;
    });
    this->storage->read([&](SqlTransaction& tx) {
        EXPECT_EQ(accounts::banOf(tx, id)->reason, "cheating");
        EXPECT_EQ(accounts::banOfAddress(tx, "10.1.2.3")->name, "Jack");
        EXPECT_FALSE(accounts::banOfAddress(tx, "10.1.2.4"));
        // An empty address must match no ban, so that a caller whose address is unknown is not
        // taken for a banned one.
        EXPECT_FALSE(accounts::banOfAddress(tx, ""));
        EXPECT_EQ(accounts::allBans(tx).size(), 1u);
    });
}

}  // namespace
}  // namespace backend
