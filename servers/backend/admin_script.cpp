// The staff tools (kx_Admin): look-up, ban, restore, role change, statistics reset and
// the backend figures, each under the role rules: a Moderator never acts on an Admin,
// only Admins raise staff, nobody changes their own role.
#include "servers/backend/rules.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

// Serves one request per call: the entry point at the end of the file checks the caller and the
// request hash, then picks a handler by the form's "type". The handlers that change an account
// load it inside the same write transaction that updates it, so the rules judge the row as it
// stands then, not an earlier copy. In these handlers the answer text doubles as the verdict: it
// starts as the success word, a broken rule replaces it, and anything else than the success word
// ends the transaction function before its first update.
constexpr int kAdmin = static_cast<int>(Role::Admin);
constexpr int kModerator = static_cast<int>(Role::Moderator);
constexpr int kBanned = static_cast<int>(Role::Banned);

// Copies the account out of the read transaction and builds the answer afterwards. The fields are
// known only by their position between the "|" signs, so their order is part of the protocol.
// Minutes are cut, not rounded: 3725 seconds go out as 62.
Reply lookup(Backend& b, const std::string& name, const std::string& op) {
    std::optional<Account> a;
    b.storage().read([&](SqlTransaction& tx) { a = accounts::byLogin(tx, name); });
    if (!a) return Reply::text("User not found.", op);
    // Play time goes out in minutes, as the panel formats it.
    return Reply::text(
        "success|" + a->login + "|" + std::to_string(a->kills) + "|" + std::to_string(a->deaths) +
            "|" + std::to_string(a->score) + "|" + a->ip + "|" + std::to_string(a->status) + "|" +
            std::to_string(a->playtime / 60) + "|" + a->nick + "|" + std::to_string(a->id) + "|" +
            std::to_string(a->coins) + "|" + a->userDate,
        op);
}

// The text of the rule a change breaks, or empty.
std::string changeRefused(const Caller& c, const Account& target) {
    // The own-account rule comes first, so an Admin who names themselves gets that answer. A
    // Moderator passes for normal users and for other Moderators.
    if (target.id == c.account.id) return "You can't change your own account here.";
    if (target.status == kAdmin && !c.admin()) return "Only Admins can change an Admin's account.";
    return {};
}

Reply ban(Backend& b, const Request& r, const Caller& c, const std::string& op) {
    // The cut to 200 comes after the stripping, and the test for empty comes last, so a reason
    // that is stripped to nothing is refused like a missing one.
    std::string reason = stripSeparators(r.form.get("data")).substr(0, 200);
    if (reason.empty()) return Reply::text("Write an reason to ban this user.", op);
    std::string answer = "success";
    b.storage().write([&](SqlTransaction& tx) {
        // The missing account has to be tested first, because each later branch reads through t.
        auto t = accounts::byLogin(tx, r.form.get("name"));
        if (!t)
            answer = "User not found.";
        else if (t->id == c.account.id)
            answer = "You can't ban yourself.";
        else if (t->status == kAdmin)
            answer = "Admins can't be banned.";
        else if (t->status == kModerator && !c.admin())
            answer = "You have to be logged as Admin to ban a Moderator.";
        else if (t->status == kBanned)
            answer = "The account is already banned.";
        if (answer != "success") return false;
        // The status and the ban record change in one transaction, so that neither is stored
        // without the other. If the account already has a row in bans, its reason, address, author
        // and time are replaced.
        tx.run("UPDATE accounts SET status = ? WHERE id = ?", {std::int64_t{kBanned}, t->id});
        // The address is the one the account last signed in from, not the form's.
        tx.run(
            "INSERT INTO bans (account_id, name, reason, ip, author, created) VALUES (?, ?, ?, ?, "
            "?, ?) "
            "ON CONFLICT (account_id) DO UPDATE SET reason = excluded.reason, ip = excluded.ip, "
            "author = excluded.author, created = excluded.created",
            {t->id, t->login, reason, t->ip, c.account.nick, b.now()});
        return true;
    });
    return Reply::text(answer, op);
}

// Undoes both halves of a ban. The earlier role is not kept anywhere here: a banned Moderator
// comes back as a normal user, status 0, and has to be raised again.
Reply restore(Backend& b, const Request& r, const Caller& c, const std::string& op) {
    std::string answer = "success";
    b.storage().write([&](SqlTransaction& tx) {
        // The caller's record was read before this transaction. A Moderator banned in between
        // still counts as staff there, and the own-account branch keeps them from lifting their
        // own ban.
        auto t = accounts::byLogin(tx, r.form.get("name"));
        if (!t)
            answer = "User not found.";
        else if (t->status != kBanned)
            answer = "The account is not banned.";
        else if (t->id == c.account.id)
            answer = "You can't change your own account here.";
        if (answer != "success") return false;
        tx.run("UPDATE accounts SET status = 0 WHERE id = ?", {t->id});
        tx.run("DELETE FROM bans WHERE account_id = ?", {t->id});
        return true;
    });
    return Reply::text(answer, op);
}

Reply changeRole(Backend& b, const Request& r, const Caller& c, const std::string& op) {
    auto role = r.form.integer("data");
    // Accepts 0 to 2. The value 3 is refused because writing it here would mark the account banned
    // without a row in bans.
    if (!role || *role < 0 || *role > kModerator)
        return Reply::text("Unknown role; bans go through the ban.", op);
    // For a Moderator this leaves 0 as the only role they can give.
    if ((*role == kAdmin || *role == kModerator) && !c.admin()) {
        return Reply::text("Only Admins can rise other Admins or Moderators.", op);
    }
    std::string answer = "success";
    b.storage().write([&](SqlTransaction& tx) {
        // A banned account is turned away even for an Admin: a new status alone would leave its
        // row in bans behind.
        auto t = accounts::byLogin(tx, r.form.get("name"));
        if (!t)
            answer = "User not found.";
        else if (auto why = changeRefused(c, *t); !why.empty())
            answer = why;
        else if (t->status == kBanned)
            answer = "Restore the account first.";
        if (answer != "success") return false;
        tx.run("UPDATE accounts SET status = ? WHERE id = ?", {*role, t->id});
        return true;
    });
    return Reply::text(answer, op);
}

// Here "name" carries the account id, not the login name, and the success word is "done". The rule
// is written out instead of using changeRefused, which would stop staff from resetting their own
// statistics.
Reply resetStatistics(Backend& b, const Request& r, const Caller& c, const std::string& op) {
    // The form's "unsafe" column list is never run: the four statistics are zeroed here.
    auto id = r.form.integer("name");
    if (!id) return Reply::text("User not found.", op);
    std::string answer = "done";
    b.storage().write([&](SqlTransaction& tx) {
        auto t = accounts::byId(tx, *id);
        if (!t)
            answer = "User not found.";
        else if (t->status == kAdmin && !c.admin() && t->id != c.account.id)
            answer = "Only Admins can change an Admin's account.";
        if (answer != "done") return false;
        // Coins, role and the ban record stay as they are.
        tx.run("UPDATE accounts SET kills = 0, deaths = 0, score = 0, playtime = 0 WHERE id = ?",
               {t->id});
        return true;
    });
    return Reply::text(answer, op);
}

Reply figures(Backend& b, const std::string& op) {
    std::string body;
    b.storage().read([&](SqlTransaction& tx) {
        // sum() over no rows gives NULL, so COALESCE turns the play time of an empty table into 0.
        auto players =
            tx.run("SELECT count(*), COALESCE(sum(playtime), 0) FROM accounts").rows.at(0);
        auto recent =
            tx.run("SELECT count(*) FROM accounts WHERE last_login > ?", {b.now() - 24 * 3600})
                .rows.at(0);
        // The 3 is Role::Banned written into the SQL and has to follow the enum if that changes.
        auto banned = tx.run("SELECT count(*) FROM accounts WHERE status = 3").rows.at(0);
        // Seconds are summed before the division: two accounts with 90 seconds each give 180 / 60
        // = 3 minutes, where dividing each first would give 2.
        body = "success|" + players.text(0) + "|" + recent.text(0) + "|" + banned.text(0) + "|" +
               std::to_string(players.integer(1) / 60);
    });
    return Reply::text(body, op);
}

}  // namespace

// The staff test comes before the hash test, so other callers get a 403 whatever hash they send.
// Moderators and Admins both pass; the finer rules are left to the handlers.
Reply adminScript(Backend& b, const Request& r, const Caller* caller) {
    const std::string& type = r.form.get("type");
    const std::string op = "type=" + type.substr(0, 8);
    if (!caller || !caller->staff()) return Reply::http(403, "Staff only.", op);
    // The hash covers "name" for each operation, including "6", which does not use the name
    // otherwise.
    if (!b.hashMatches(r.form, r.form.get("name")))
        return Reply::text("Request hash doesn't match.", op);
    if (type == "1") return ban(b, r, *caller, op);
    if (type == "2") return restore(b, r, *caller, op);
    if (type == "3") return changeRole(b, r, *caller, op);
    if (type == "4") return lookup(b, r.form.get("name"), op);
    if (type == "5") return resetStatistics(b, r, *caller, op);
    if (type == "6") return figures(b, op);
    return Reply::text("Unknown operation.", op);
}

}  // namespace backend
