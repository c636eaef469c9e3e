// The account's own data (kx_DataBase): match statistics, play time, coins, coin-pack
// purchases, saved values, the user look-up; and the ranking (kx_Ranking).
#include <nlohmann/json.hpp>
#include <set>

#include "platform/store/receipt.h"
#include "servers/backend/rules.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

// Answers a signed-in player's requests about the account, and the public ranking. dataBaseScript
// checks the caller, the request hash and the account named, then hands over to one function per
// "typ" value. Those functions validate the form before opening a transaction and do their changes
// inside a single write, whose lambda returns false to refuse. Raises a player reports are bounded
// twice, per request and by a budget spent in the same transaction. The ranking is read
// separately, through a cache keyed by its length.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty pieces are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty
    // piece. updateUserData needs this to pair keys with values by position.
    for (;;) {
        auto pos = s.find(sep, start);
        out.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) return out;
        start = pos + 1;
    }
}

// Limit per account for the rows in account_values; "friends" and "meta" have their own columns
// and are not counted.
constexpr std::int64_t kMaxSavedValues = 32;

// Both names go through nameKey, so they are compared in the same normalised form and not as
// typed.
bool isOwn(const Request& r, const Caller& c) {
    return nameKey(r.form.get("name")) == nameKey(c.account.login);
}

// A field a match end may raise: how far one request may raise it, and its budget.
struct Statistic {
    std::int64_t perRequest;
    Budget budget;
};

// A nullopt tells the caller that the key is not a statistic. The three names accepted here are
// also column names, which updateUserData relies on when it builds its SQL.
std::optional<Statistic> statisticOf(const BackendSettings& s, const std::string& key) {
    if (key == "kills") return Statistic{s.maxKillsPerRequest, Budget::Kills};
    if (key == "deaths") return Statistic{s.maxDeathsPerRequest, Budget::Deaths};
    if (key == "score") return Statistic{s.maxScorePerRequest, Budget::Score};
    return std::nullopt;
}

// Reads `columns` of the caller's record in a write; on PostgreSQL the row stays locked
// until the commit, so that another backend's change of the same record waits and its
// budget is charged from what this one wrote.
SqlRow lockedRecord(Backend& b, SqlTransaction& tx, std::int64_t id, const std::string& columns) {
    // Other dialects get an empty suffix, so the same statement serves them without the row lock.
    const char* lock = b.storage().dialect() == SqlDialect::PostgreSQL ? " FOR UPDATE" : "";
    return tx.run("SELECT " + columns + " FROM accounts WHERE id = ?" + lock, {id}).rows.at(0);
}

// Saved values the client may write; the record's own columns are not among them.
bool isFreeValueKey(const std::string& key) {
    // Without this list a client could store a value under a name that already means something in
    // the account's record or in a reply.
    static const std::set<std::string> kReserved = {"name",
                                                    "nick",
                                                    "id",
                                                    "kills",
                                                    "deaths",
                                                    "score",
                                                    "coins",
                                                    "playtime",
                                                    "ip",
                                                    "status",
                                                    "user_date",
                                                    "clan",
                                                    "clan_invitations",
                                                    "purchases",
                                                    "session",
                                                    "roomticket",
                                                    "password",
                                                    "email",
                                                    "success"};
    if (key.empty() || key.size() > 32 || kReserved.count(key)) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // may hold for bytes above 127.
    for (unsigned char c : key) {
        if (!(std::isalnum(c) || c == '_')) return false;
    }
    return true;
}

// Returns the reason for refusal, or an empty string when the value may be stored. Both
// updateUserData and saveValue call it before they open their transaction.
std::string checkValue(const BackendSettings& s, const std::string& key, const std::string& value) {
    if (value.size() > s.maxValueBytes) return "Value too long.";
    if (!fitsKeyLine(value)) return "Value contains line breaks or '|'.";
    // An empty meta passes, so a client can clear it. The parse is told not to throw, so broken
    // JSON comes back as a discarded value.
    if (key == "meta" && !value.empty()) {
        auto j = nlohmann::json::parse(value, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return "meta must be a JSON object.";
    }
    if (key == "friends") {
        for (const auto& name : split(value, '/')) {
            // Empty pieces are skipped, which lets an empty list and a leading or trailing "/"
            // through.
            if (!name.empty() && !isUserName(name, s.maxNameLength))
                return "Malformed friend list.";
        }
    }
    return {};
}

// Stores one value: "friends" and "meta" in the record, others beside it.
void storeValue(SqlTransaction& tx, std::int64_t accountId, const std::string& key,
                const std::string& value) {
    if (key == "friends" || key == "meta") {
        // A column name cannot be bound as a parameter, so it is joined into the text. That is
        // acceptable only because the condition above admits just the two literal names.
        tx.run("UPDATE accounts SET " + key + " = ? WHERE id = ?", {value, accountId});
    } else {
        // Inserts or overwrites in one statement, so an account keeps one row per key and saving
        // again replaces the old value.
        tx.run(
            "INSERT INTO account_values (account_id, vkey, vvalue) VALUES (?, ?, ?) "
            "ON CONFLICT (account_id, vkey) DO UPDATE SET vvalue = excluded.vvalue",
            {accountId, key, value});
    }
}

Reply updateUserData(Backend& b, const Request& r, const Caller& c) {
    const std::string op = "typ=1";
    auto keys = split(r.form.get("key"), '|');
    auto values = split(r.form.get("values"), '|');
    // An empty key needs its own test: split turns it into one empty piece, which would match the
    // one piece of an empty values field. The counts must agree because both lists are read with
    // the same index below.
    if (r.form.get("key").empty() || keys.size() != values.size() || keys.size() > 16) {
        return Reply::text("Malformed key and values.", op);
    }
    // Statistics are new totals: each may grow by at most the bound of one match, and what
    // it grows by is spent from its budget. Saved values are checked before anything is
    // written.
    struct Raise {
        std::string key;
        // The new total the client asks for, not the amount to add; the increase is worked out
        // later against the stored value.
        std::int64_t total;
        Statistic statistic;
    };
    std::vector<Raise> raises;
    std::vector<std::pair<std::string, std::string>> saved;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        // A repeated statistic would name its column twice in the UPDATE and be measured twice
        // against the same old value. The key is still raw client text here, so separators are
        // stripped and it is cut to 32 characters before being echoed.
        if (!seen.insert(key).second)
            return Reply::text("Repeated field: " + stripSeparators(key).substr(0, 32), op);
        if (auto statistic = statisticOf(b.settings(), key)) {
            auto total = parseInteger(values[i]);
            if (!total) return Reply::text("Not a number: " + key, op);
            raises.push_back({key, *total, *statistic});
        } else if (key == "friends" || key == "meta") {
            if (auto why = checkValue(b.settings(), key, values[i]); !why.empty())
                return Reply::text(why, op);
            saved.emplace_back(key, values[i]);
        } else {
            return Reply::text("Unknown field: " + stripSeparators(key).substr(0, 32), op);
        }
    }
    // Set only when the budget refuses. It lets the code after the write tell that case from a
    // total outside the per-request bound; the client gets the same text for both, but only the
    // budget case is counted in the metrics.
    std::optional<Budget> overBudget;
    bool done = b.storage().write([&](SqlTransaction& tx) {
        if (!raises.empty()) {
            std::string columns, sets;
            SqlParams params;
            for (const auto& raise : raises) {
                // The names joined into the SQL come from statisticOf's fixed set, while the
                // totals are bound. For kills and score this builds "kills, score" and "kills = ?,
                // score = ?", with parameters in the same order.
                columns += (columns.empty() ? "" : ", ") + raise.key;
                sets += (sets.empty() ? "" : ", ") + raise.key + " = ?";
                params.emplace_back(raise.total);
            }
            // Reads the old totals under the lock, in the order of raises, so that column i
            // belongs to raises[i].
            const SqlRow current = lockedRecord(b, tx, c.account.id, columns);
            std::vector<Budgets::Spending> spendings;
            for (std::size_t i = 0; i < raises.size(); ++i) {
                const std::int64_t now = current.integer(i);
                const Raise& raise = raises[i];
                // With a bound of 50 and 120 stored, totals from 120 to 170 pass; 119 would lower
                // the value and 171 raises it by 51. An unchanged total passes as a raise of 0.
                if (raise.total < now || raise.total - now > raise.statistic.perRequest)
                    return false;
                spendings.push_back({raise.statistic.budget, raise.total - now});
            }
            // Goes in last because the WHERE placeholder follows those of the SET list.
            params.emplace_back(c.account.id);
            tx.run("UPDATE accounts SET " + sets + " WHERE id = ?", params);
            Budget over{};
            // Spends every raise in one call after the record is updated. A refusal ends the write
            // with false, so the totals must not be treated as stored until the write has returned
            // true.
            if (!b.budgets().spend(tx, c.account, spendings, b.now(), &over)) {
                overBudget = over;
                return false;
            }
        }
        // Runs in the same transaction as the statistics and after their checks, so a refused
        // total also keeps the saved values from being written.
        for (const auto& [key, value] : saved) storeValue(tx, c.account.id, key, value);
        return true;
    });
    if (overBudget) b.metrics().recordBudgetRefusal(budgetName(*overBudget));
    return Reply::text(done ? "success" : "Value out of range.", op);
}

// Unlike the statistics, the request carries an amount to add, not a new total. The database does
// the addition itself, so no earlier read of the record is needed.
Reply addPlayTime(Backend& b, const Request& r, const Caller& c) {
    auto seconds = r.form.integer("values");
    if (!seconds || *seconds < 1 || *seconds > b.settings().maxPlayTimePerRequest) {
        return Reply::text("Play time out of range.", "typ=3");
    }
    const bool added = b.storage().write([&](SqlTransaction& tx) {
        // The record first, then its budget: the order every write here takes its locks in.
        tx.run("UPDATE accounts SET playtime = playtime + ? WHERE id = ?",
               {*seconds, c.account.id});
        return b.budgets().spend(tx, c.account, Budget::PlayTime, *seconds, b.now());
    });
    if (!added) {
        b.metrics().recordBudgetRefusal(budgetName(Budget::PlayTime));
        return Reply::text("Play time out of range.", "typ=3");
    }
    return Reply::text("success", "typ=3");
}

Reply userExists(Backend& b, const Request& r) {
    const std::string& key = r.form.get("key");
    const std::string& value = r.form.get("values");
    if (key != "name" && key != "nick") return Reply::text("Unknown field.", "typ=4");
    bool found = false;
    b.storage().read([&](SqlTransaction& tx) {
        // The field is "name" or "nick" by now, so whatever is not "name" is looked up as a
        // nickname.
        found = key == "name" ? accounts::byLogin(tx, value).has_value()
                              : accounts::byNick(tx, value).has_value();
    });
    // A miss is HTTP 409, as the friend list reads it.
    if (!found) return Reply::http(409, "empty", "typ=4");
    return Reply::text("success", "typ=4");
}

Reply coins(Backend& b, const Request& r, const Caller& c) {
    const std::string op = "typ=6";
    auto amount = r.form.integer("values");
    auto direction = r.form.integer("key");
    // A missing or non-numeric key leaves direction empty, which equals neither 1 nor 2 and is
    // refused here too. The amount must be positive, since the sign of the change comes from
    // direction alone.
    if (!amount || *amount < 1 || (direction != 1 && direction != 2))
        return Reply::text("Malformed coin request.", op);
    const bool add = direction == 1;
    std::int64_t balance = 0;
    std::string error;

    // Tested before the staff role, so staff changing their own coins fall under the same bound
    // and budget as a player.
    if (isOwn(r, c)) {
        // A player may add what a match pays. Spending is charged by the server where it
        // happens (shop, clan creation), so a player's own deduction changes nothing and
        // answers the balance.
        if (add && *amount > b.settings().maxCoinsPerRequest)
            return Reply::text("Coin amount out of range.", op);
        const bool changed = b.storage().write([&](SqlTransaction& tx) {
            if (add) {
                tx.run("UPDATE accounts SET coins = coins + ? WHERE id = ?",
                       {*amount, c.account.id});
                if (!b.budgets().spend(tx, c.account, Budget::Coins, *amount, b.now()))
                    return false;
            }
            // Read after the update and within the same transaction, so the balance includes the
            // coins just added. For a deduction this is the only statement that runs.
            balance = tx.run("SELECT coins FROM accounts WHERE id = ?", {c.account.id})
                          .rows.at(0)
                          .integer(0);
            return true;
        });
        if (!changed) {
            b.metrics().recordBudgetRefusal(budgetName(Budget::Coins));
            return Reply::text("Coin amount out of range.", op);
        }
        return Reply::text("success" + std::to_string(balance), op);
    }

    // Another account's coins: the staff tools.
    if (!c.staff()) return Reply::text("Only staff can change another account's coins.", op);
    b.storage().write([&](SqlTransaction& tx) {
        auto target = accounts::byLogin(tx, r.form.get("name"));
        // A bare "1" is the reply for a name without an account. The texts set in error replace
        // the success reply at the end, so each refusal has to fill it before returning false.
        if (!target) {
            error = "1";
            return false;
        }
        if (target->status == static_cast<int>(Role::Admin) && !c.admin()) {
            error = "Only Admins can change an Admin's coins.";
            return false;
        }
        // The limit sits in the WHERE clause, so test and change are one statement and no other
        // write can slip between them. Adding 20 to 1999999990 would exceed 2000000000 and matches
        // no row, while adding 10 does; a deduction of 60 from 50 also matches none.
        auto res =
            add ? tx.run("UPDATE accounts SET coins = coins + ? WHERE id = ? AND coins + ? <= ?",
                         {*amount, target->id, *amount, std::int64_t{2000000000}})
                : tx.run("UPDATE accounts SET coins = coins - ? WHERE id = ? AND coins >= ?",
                         {*amount, target->id, *amount});
        // The account was found in this transaction, so zero changed rows is read as the limit in
        // the WHERE clause having failed.
        if (res.affected != 1) {
            error = add ? "Coin amount out of range." : "Not enough coins.";
            return false;
        }
        balance =
            tx.run("SELECT coins FROM accounts WHERE id = ?", {target->id}).rows.at(0).integer(0);
        return true;
    });
    // The balance is appended without a separator: 250 coins answer "success250".
    return Reply::text(error.empty() ? "success" + std::to_string(balance) : error, op);
}

Reply coinPurchase(Backend& b, const Request& r, const Caller& c) {
    const std::string op = "typ=7";
    if (!b.storeKey()) return Reply::text("Coin purchases are not set up on this server.", op);
    // Parsing without exceptions makes malformed text a discarded value; the type checks that
    // follow must come before the get calls, which throw on a wrong type.
    auto j = nlohmann::json::parse(r.form.get("data"), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("productID") ||
        !j["productID"].is_string() || !j.contains("receipt") || !j["receipt"].is_string()) {
        return Reply::text("Malformed purchase record.", op);
    }
    const std::string product = j["productID"].get<std::string>();
    auto receipt = store::verifyReceipt(j["receipt"].get<std::string>(), *b.storeKey());
    if (!receipt) return Reply::text(std::string("Receipt refused: ") + receipt.reason(), op);
    // The product named in the request only has to agree with the verified receipt; a receipt for
    // one pack cannot be presented for another.
    if (receipt.record.productId != product)
        return Reply::text("Receipt refused: another product.", op);
    // The number of coins comes from the server's catalogue, never from the request.
    auto amount = b.catalogue().coinPack(product);
    if (!amount) return Reply::text("Unknown product.", op);

    std::int64_t balance = 0;
    b.storage().write([&](SqlTransaction& tx) {
        // Each store transaction is credited once; a repeat answers the balance.
        auto res = tx.run(
            "INSERT INTO receipts (transaction_id, account_id, product_id, coins, created) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
            {receipt.record.transactionId, c.account.id, product, *amount, b.now()});
        // A changed row means the receipt was new. Recording it and crediting it share one
        // transaction, and a repeat changes no row and so skips the credit.
        if (res.affected == 1)
            tx.run("UPDATE accounts SET coins = coins + ? WHERE id = ?", {*amount, c.account.id});
        balance =
            tx.run("SELECT coins FROM accounts WHERE id = ?", {c.account.id}).rows.at(0).integer(0);
        return true;
    });
    return Reply::text("success" + std::to_string(balance), op);
}

Reply saveValue(Backend& b, const Request& r, const Caller& c) {
    const std::string op = "typ=8";
    const std::string& key = r.form.get("key");
    const std::string& value = r.form.get("data");
    if (key != "friends" && key != "meta" && !isFreeValueKey(key))
        return Reply::text("Unknown field.", op);
    if (auto why = checkValue(b.settings(), key, value); !why.empty()) return Reply::text(why, op);
    bool saved = b.storage().write([&](SqlTransaction& tx) {
        if (key != "friends" && key != "meta") {
            // The key being saved is left out of the count, so an account at the limit can still
            // overwrite a value. With 31 other keys this one becomes the 32nd; with 32 others it
            // is refused.
            auto n =
                tx.run("SELECT count(*) FROM account_values WHERE account_id = ? AND vkey <> ?",
                       {c.account.id, key});
            if (n.rows.at(0).integer(0) >= kMaxSavedValues) return false;
        }
        storeValue(tx, c.account.id, key, value);
        return true;
    });
    return Reply::text(saved ? "success" : "Too many saved values.", op);
}

}  // namespace

Reply dataBaseScript(Backend& b, const Request& r, const Caller* caller) {
    const std::string& typ = r.form.get("typ");
    // typ is client text, so only its first 8 characters go into the operation label.
    const std::string op = "typ=" + typ.substr(0, 8);
    if (!caller) return Reply::http(401, "Sign in first.", op);
    if (!b.hashMatches(r.form, r.form.get("name")))
        return Reply::text("Request hash doesn't match.", op);
    // Has to come before the ownership test below, because staff name another player's account in
    // this operation; coins makes its own check of who may do that.
    if (typ == "6") return coins(b, r, *caller);
    // Every other operation acts on the caller's own account only.
    if (!isOwn(r, *caller)) return Reply::text("8", op);
    if (typ == "1") return updateUserData(b, r, *caller);
    if (typ == "3") return addPlayTime(b, r, *caller);
    if (typ == "4") return userExists(b, r);
    if (typ == "7") return coinPurchase(b, r, *caller);
    if (typ == "8") return saveValue(b, r, *caller);
    return Reply::text("Unknown operation.", op);
}

Reply rankingScript(Backend& b, const Request& r, const Caller*) {
    // A missing top means 100, while one that is present but not a number stays empty and is
    // refused.
    auto top = r.form.has("top") ? r.form.integer("top") : std::optional<std::int64_t>(100);
    if (!top || *top < 1) return Reply::text("Malformed top.", "top");
    // Clamping before the cache look-up makes all requests above the maximum share one entry: with
    // a maximum of 500, both 600 and 9000 are served as 500.
    std::int64_t limit = std::min<std::int64_t>(*top, b.settings().maxRanking);
    if (auto cached = b.cachedRanking(limit)) return Reply::text(*cached, "top");
    std::string body;
    b.storage().read([&](SqlTransaction& tx) {
        // The id breaks ties between equal scores, so the order does not vary from one query to
        // the next.
        auto res = tx.run(
            "SELECT nick, kills, deaths, score, status FROM accounts WHERE status <> 3 AND "
            "active = 1 "
            "ORDER BY score DESC, id LIMIT ?",
            {limit});
        for (const auto& row : res.rows) {
            // Login names stay private (they are what a sign-in names): the nickname fills
            // both name fields.
            body += row.text(0) + "|" + row.text(0) + "|" + row.text(1) + "|" + row.text(2) + "|" +
                    row.text(3) + "|" + row.text(4) + "\n";
        }
    });
    // An empty ranking is answered as "009", and that reply is cached like a filled one.
    if (body.empty()) body = "009";
    b.keepRanking(limit, body);
    return Reply::text(body, "top");
}

}  // namespace backend
