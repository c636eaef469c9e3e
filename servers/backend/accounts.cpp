// Shared account queries.
#include "servers/backend/accounts.h"

#include <cctype>

namespace backend {
namespace {

// Reads and writes accounts, sessions, purchases, saved values, clan links and bans for the rest
// of the backend. The queries run in the caller's transaction, so the caller decides which of them
// belong together. Account lookups select one shared column list, which fromRow reads by position.
// Logins, nicknames and mail addresses are searched through separate key columns filled by
// nameKey, while the original spelling is kept for display. Lookups that find nothing mostly
// return an empty optional.
constexpr const char* kColumns =
    "id, login, nick, email, password_hash, auth_type, provider_id, active, verify_key, status, "
    "kills, deaths, "
    "score, coins, playtime, ip, meta, friends, user_date, created, last_login";

// The numbers are positions in kColumns, from 0 for id to 20 for last_login. A column added in the
// middle shifts all later ones, so both places must change together.
Account fromRow(const SqlRow& r) {
    Account a;
    a.id = r.integer(0);
    a.login = r.text(1);
    a.nick = r.text(2);
    a.email = r.text(3);
    a.passwordHash = r.text(4);
    a.authType = r.text(5);
    a.providerId = r.text(6);
    a.active = r.integer(7) != 0;
    a.verifyKey = r.text(8);
    a.status = static_cast<int>(r.integer(9));
    a.kills = r.integer(10);
    a.deaths = r.integer(11);
    a.score = r.integer(12);
    a.coins = r.integer(13);
    a.playtime = r.integer(14);
    a.ip = r.text(15);
    a.meta = r.text(16);
    a.friends = r.text(17);
    a.userDate = r.text(18);
    a.created = r.integer(19);
    a.lastLogin = r.integer(20);
    return a;
}

// The condition is pasted into the SQL, so it must be fixed text with placeholders; values go in
// through params. Only the first matching row is used.
std::optional<Account> one(SqlTransaction& tx, const std::string& where, const SqlParams& params) {
    auto r = tx.run(std::string("SELECT ") + kColumns + " FROM accounts WHERE " + where, params);
    if (r.empty()) return std::nullopt;
    return fromRow(r.rows.front());
}

}  // namespace

std::string nameKey(const std::string& name) {
    std::string out = name;
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold. Folding works byte by byte, so letters of several bytes aren't matched across case.
    // Changing this rule would leave stored keys that no longer match.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace accounts {

std::optional<Account> byId(SqlTransaction& tx, std::int64_t id) { return one(tx, "id = ?", {id}); }

std::optional<Account> bySession(SqlTransaction& tx, const std::string& tokenHash,
                                 std::int64_t now) {
    // One statement per request for the session and its account.
    static const std::string kSql = [] {
        // Puts "a." before each column, since sessions also has a created column and the bare name
        // would be ambiguous. "id, login" becomes "a.id, a.login". This relies on kColumns having
        // exactly one space after each comma and no other spaces. The text is built once, on first
        // use.
        std::string cols = kColumns;
        std::string out = "a.";
        for (char c : cols) {
            out += c;
            if (c == ' ') out += "a.";
        }
        return "SELECT " + out +
               " FROM sessions s JOIN accounts a ON a.id = s.account_id "
               "WHERE s.token_hash = ? AND s.expires > ?";
    }();
    // A session is over at the very second it expires, the same limit createSession uses when it
    // deletes old ones.
    auto r = tx.run(kSql, {tokenHash, now});
    if (r.empty()) return std::nullopt;
    return fromRow(r.rows.front());
}

std::optional<Account> byLogin(SqlTransaction& tx, const std::string& login) {
    return one(tx, "login_key = ?", {nameKey(login)});
}

std::optional<Account> byNick(SqlTransaction& tx, const std::string& nick) {
    return one(tx, "nick_key = ?", {nameKey(nick)});
}

std::optional<Account> byProvider(SqlTransaction& tx, const std::string& provider,
                                  const std::string& uniqueId) {
    // An id is looked up together with its provider, since two providers may give out the same
    // one.
    return one(tx, "auth_type = ? AND provider_id = ?", {provider, uniqueId});
}

bool emailTaken(SqlTransaction& tx, const std::string& email) {
    return !tx.run("SELECT 1 FROM accounts WHERE email_key = ? LIMIT 1", {nameKey(email)}).empty();
}

std::optional<std::int64_t> insert(SqlTransaction& tx, const Account& a) {
    // A clash with an existing unique value inserts nothing and returns no row, so the caller gets
    // an empty optional instead of an exception. Kills, deaths, score, playtime, meta, friends and
    // last login aren't written: whatever the record holds for them is ignored and the table's
    // defaults apply.
    auto r = tx.run(
        "INSERT INTO accounts (login, login_key, nick, nick_key, email, email_key, password_hash, "
        "auth_type, "
        "provider_id, active, verify_key, status, coins, ip, user_date, created) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING "
        "id",
        {a.login, nameKey(a.login), a.nick, nameKey(a.nick), a.email, nameKey(a.email),
         a.passwordHash, a.authType, a.providerId, std::int64_t{a.active ? 1 : 0}, a.verifyKey,
         std::int64_t{a.status}, a.coins, a.ip, a.userDate, a.created});
    if (r.empty()) return std::nullopt;
    return r.rows.front().integer(0);
}

void createSession(SqlTransaction& tx, std::int64_t accountId, const std::string& tokenHash,
                   std::int64_t now, std::int64_t expires) {
    // Each new session clears the account's expired ones, so they don't pile up for accounts that
    // keep signing in.
    tx.run("DELETE FROM sessions WHERE account_id = ? AND expires <= ?", {accountId, now});
    // A token hash that already exists only gets a new expiry; its account and creation time stay.
    tx.run(
        "INSERT INTO sessions (token_hash, account_id, created, expires) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (token_hash) DO UPDATE SET expires = excluded.expires",
        {tokenHash, accountId, now, expires});
}

std::optional<std::int64_t> sessionAccount(SqlTransaction& tx, const std::string& tokenHash,
                                           std::int64_t now) {
    auto r = tx.run("SELECT account_id FROM sessions WHERE token_hash = ? AND expires > ?",
                    {tokenHash, now});
    if (r.empty()) return std::nullopt;
    return r.rows.front().integer(0);
}

void endSession(SqlTransaction& tx, const std::string& tokenHash) {
    tx.run("DELETE FROM sessions WHERE token_hash = ?", {tokenHash});
}

void endSessions(SqlTransaction& tx, std::int64_t accountId, const std::string& exceptTokenHash) {
    // Ends the account's sessions except the one with the given hash, which lets a caller stay
    // signed in.
    tx.run("DELETE FROM sessions WHERE account_id = ? AND token_hash <> ?",
           {accountId, exceptTokenHash});
}

std::string purchaseLine(SqlTransaction& tx, std::int64_t accountId) {
    std::string line;
    for (const auto& row :
         tx.run("SELECT type_id, item_id FROM purchases WHERE account_id = ? ORDER BY seq",
                {accountId})
             .rows) {
        // Must match the format ShopPurchaseLine reads: rows (0, 4) and (2, 1) give "0,4-2,1-", in
        // the order of seq.
        line += row.text(0) + "," + row.text(1) + "-";
    }
    return line;
}

std::vector<std::pair<std::string, std::string>> savedValues(SqlTransaction& tx,
                                                             std::int64_t accountId) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& row :
         tx.run("SELECT vkey, vvalue FROM account_values WHERE account_id = ? ORDER BY vkey",
                {accountId})
             .rows) {
        out.emplace_back(row.text(0), row.text(1));
    }
    return out;
}

std::int64_t clanOf(SqlTransaction& tx, std::int64_t accountId) {
    auto r = tx.run("SELECT clan_id FROM clan_members WHERE account_id = ?", {accountId});
    // -1 stands for an account without a clan.
    return r.empty() ? -1 : r.rows.front().integer(0);
}

std::string invitationsOf(SqlTransaction& tx, std::int64_t accountId) {
    std::string out;
    for (const auto& row :
         tx.run("SELECT clan_id FROM clan_invitations WHERE account_id = ? ORDER BY clan_id",
                {accountId})
             .rows) {
        // The comma goes before each id but the first: clans 3 and 7 give "3,7", and no invitation
        // gives an empty text.
        if (!out.empty()) out += ",";
        out += row.text(0);
    }
    return out;
}

namespace {
Ban banFromRow(const SqlRow& r) {
    // The three ban queries list their columns in this same order, so a change to one needs the
    // others changed too.
    return {r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4)};
}
}  // namespace

std::optional<Ban> banOf(SqlTransaction& tx, std::int64_t accountId) {
    auto r = tx.run("SELECT account_id, name, reason, ip, author FROM bans WHERE account_id = ?",
                    {accountId});
    if (r.empty()) return std::nullopt;
    return banFromRow(r.rows.front());
}

std::optional<Ban> banOfAddress(SqlTransaction& tx, const std::string& ip) {
    // Without this test an unknown address would match a ban stored with an empty one.
    if (ip.empty()) return std::nullopt;
    auto r =
        tx.run("SELECT account_id, name, reason, ip, author FROM bans WHERE ip = ? LIMIT 1", {ip});
    if (r.empty()) return std::nullopt;
    return banFromRow(r.rows.front());
}

std::vector<Ban> allBans(SqlTransaction& tx) {
    std::vector<Ban> out;
    // Oldest first, with the account id settling equal times so that the order is the same on each
    // call.
    for (const auto& row :
         tx.run(
               "SELECT account_id, name, reason, ip, author FROM bans ORDER BY created, account_id")
             .rows) {
        out.push_back(banFromRow(row));
    }
    return out;
}

}  // namespace accounts
}  // namespace backend
