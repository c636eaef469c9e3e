// Password and nickname changes and the password reset (kx_Account).
//
// Reset flow: the client's request (type 2) carries a key the client made itself, which
// anyone could have sent. The backend mails the account's address a confirmation link
// holding a key of its own, together with the client's key. The reset (type 3) is taken
// with the client's key only after that link was opened, or with the backend's own key;
// both are single use and expire.
#include <cctype>

#include "servers/backend/crypto.h"
#include "servers/backend/rules.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

// Serves the account changes a client can ask for, with accountScript choosing the handler.
// Password and nickname changes need a signed-in caller; the reset steps don't. The form handlers
// check the request hash first, then the input, and change data inside a storage write. The reset
// steps are joined by one row in the resets table: requestReset stores the hashes of both keys,
// confirmReset marks the row, and resetPassword deletes it while using it.
bool isResetKey(const std::string& k) {
    if (k.size() < 4 || k.size() > 64) return false;
    for (unsigned char c : k) {
        if (!(std::isalnum(c) || c == '-' || c == '_')) return false;
    }
    return true;
}

Reply changePassword(Backend& b, const Request& r, const Caller& caller) {
    const Form& f = r.form;
    const std::string op = "type=1";
    if (!b.hashMatches(f, f.get("id"))) return Reply::text("Request hash doesn't match.", op);
    // This operation carries the numeric account id, while the other three carry the login name.
    if (f.get("id") != std::to_string(caller.account.id)) return Reply::text("8", op);
    const std::string& current = f.get("password");
    const std::string& next = f.get("data");
    // The length is counted in bytes, so a letter outside ASCII counts more than once.
    if (static_cast<int>(next.size()) < b.settings().minPasswordLength || next.size() > 1024) {
        return Reply::text("your password must be at least <b>" +
                               std::to_string(b.settings().minPasswordLength) + "</b> characters",
                           op);
    }
    // The caller holds the account's session: the limit across addresses is for strangers.
    if (b.limiter().blockedFor(nameKey(caller.account.login), r.remoteAddr, b.now(), false) > 0) {
        return Reply::text("Too many failed sign-ins, try again later.", op);
    }
    // The limiter is asked before the password is verified, so during a block even the right
    // password gets the same refusal. Only a wrong password is counted as a failure.
    if (!b.hasher().verify(caller.account.passwordHash, current)) {
        b.limiter().recordFailure(nameKey(caller.account.login), r.remoteAddr, b.now());
        return Reply::text("2", op);
    }
    // Hashing is done before the write, so the transaction isn't held open for it.
    std::string hash = b.hasher().hash(next);
    b.storage().write([&](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET password_hash = ? WHERE id = ?", {hash, caller.account.id});
        // Other devices signed in with the old password sign in again.
        accounts::endSessions(tx, caller.account.id, caller.tokenHash);
        return true;
    });
    return Reply::text("success", op);
}

Reply requestReset(Backend& b, const Request& r) {
    const Form& f = r.form;
    const std::string op = "type=2";
    if (!b.hashMatches(f, f.get("id"))) return Reply::text("Request hash doesn't match.", op);
    const std::string& clientKey = f.get("data");
    if (!isResetKey(clientKey)) return Reply::text("Malformed reset key.", op);
    std::optional<Account> account;
    b.storage().read([&](SqlTransaction& tx) { account = accounts::byLogin(tx, f.get("id")); });
    // No such account, another sign-in type, no mail address and a different address all get the
    // same answer, so the reply doesn't tell which it was. The addresses are compared without
    // regard to case.
    if (!account || account->authType != "veyra" || account->email == "none" ||
        nameKey(account->email) != nameKey(f.get("email"))) {
        return Reply::text("9", op);
    }
    // The plain key goes into the mail only; the table gets its hash, so the row alone can't be
    // used to reset a password.
    std::string serverKey = randomToken(24);
    std::string answer = "success";
    const std::int64_t lifetime = b.settings().resetKeyLifetimeSeconds;
    b.storage().write([&](SqlTransaction& tx) {
        // At most one mail a minute per account, so nobody can flood a mailbox with them.
        auto last = tx.run("SELECT expires FROM resets WHERE account_id = ?", {account->id});
        // The row holds no sending time, so it is worked out as expires minus lifetime. With a
        // lifetime of 1800 and expires 2800 the mail went out at 1000: at 1030 the test is 1000 >
        // 970 and the request stops, at 1060 it is 1000 > 1000 and a new mail may go. The stopped
        // request still answers "success", and the earlier keys stay valid.
        if (!last.empty() && last.rows.front().integer(0) - lifetime > b.now() - 60) return false;
        // An account has one reset row. A new request replaces both keys and clears the
        // confirmation, so an older link or key stops working and an earlier confirmation can't
        // serve the new client key.
        tx.run(
            "INSERT INTO resets (account_id, server_key_hash, client_key_hash, confirmed, expires) "
            "VALUES (?, ?, ?, 0, ?) ON CONFLICT (account_id) DO UPDATE SET server_key_hash = "
            "excluded.server_key_hash, "
            "client_key_hash = excluded.client_key_hash, confirmed = 0, expires = excluded.expires",
            {account->id, sha256Hex(serverKey), sha256Hex(clientKey), b.now() + lifetime});
        std::string link = b.linkBase() + "kx_Account.php?confirm=" + serverKey;
        std::string body =
            "Hello " + account->nick +
            ",\n\nsomeone asked to reset the password of your account.\n" +
            "If it was you, open this link to confirm:\n" + link + "\n\nthen enter the reset key " +
            clientKey + " in the game (or this key: " + serverKey + ").\n" +
            "The keys work once and expire in " +
            std::to_string(b.settings().resetKeyLifetimeSeconds / 60) + " minutes.\n";
        // The mail is sent from inside the write, after the row is stored, so that a failed
        // sending can end the write with false; the client then gets "6".
        if (!b.outbox().send(account->email, "Your reset key", body)) {
            answer = "6";
            return false;
        }
        return true;
    });
    return Reply::text(answer, op);
}

Reply confirmReset(Backend& b, const std::string& serverKey) {
    bool done = b.storage().write([&](SqlTransaction& tx) {
        // Confirming changes no password; it only makes the client's key usable. The confirmed
        // flag isn't part of the condition, so opening the link twice before it expires does no
        // harm.
        return tx.run("UPDATE resets SET confirmed = 1 WHERE server_key_hash = ? AND expires > ?",
                      {sha256Hex(serverKey), b.now()})
                   .affected == 1;
    });
    if (!done) return Reply::text("This reset link is not valid (any more).", "confirm");
    return Reply::text("Reset confirmed: enter the reset key from the mail in the game.",
                       "confirm");
}

Reply resetPassword(Backend& b, const Request& r) {
    const Form& f = r.form;
    const std::string op = "type=3";
    if (!b.hashMatches(f, f.get("id"))) return Reply::text("Request hash doesn't match.", op);
    const std::string& next = f.get("password");
    if (static_cast<int>(next.size()) < b.settings().minPasswordLength || next.size() > 1024) {
        return Reply::text("your password must be at least <b>" +
                               std::to_string(b.settings().minPasswordLength) + "</b> characters",
                           op);
    }
    // The prefix keeps wrong reset keys apart from the failed sign-ins, which are counted under
    // the plain name key.
    const std::string limiterKey = "reset:" + nameKey(f.get("id"));
    if (b.limiter().blockedFor(limiterKey, r.remoteAddr, b.now()) > 0) {
        return Reply::text("Too many wrong reset keys, try again later.", op);
    }
    std::string hash = b.hasher().hash(next);
    std::string keyHash = sha256Hex(f.get("data"));
    bool done = b.storage().write([&](SqlTransaction& tx) {
        auto account = accounts::byLogin(tx, f.get("id"));
        if (!account) return false;
        // One DELETE both checks the key and uses it up, so of two requests with the same key only
        // one finds the row. The backend's key is enough by itself because it is known from the
        // mail; the client's key counts only on a confirmed row.
        auto res = tx.run(
            "DELETE FROM resets WHERE account_id = ? AND expires > ? AND "
            "(server_key_hash = ? OR (client_key_hash = ? AND confirmed = 1))",
            {account->id, b.now(), keyHash, keyHash});
        if (res.affected != 1) return false;
        tx.run("UPDATE accounts SET password_hash = ? WHERE id = ?", {hash, account->id});
        // Unlike in changePassword, no session is named to be kept, as the request comes without
        // one.
        accounts::endSessions(tx, account->id);
        return true;
    });
    if (!done) {
        // An unknown login, an expired row, an unconfirmed client key and a wrong key all count as
        // failures and get the same reply.
        b.limiter().recordFailure(limiterKey, r.remoteAddr, b.now());
        return Reply::text("Wrong reset key, or the reset was not confirmed from the mail.", op);
    }
    return Reply::text("success", op);
}

Reply changeNick(Backend& b, const Request& r, const Caller& caller) {
    const Form& f = r.form;
    const std::string op = "type=4";
    if (!b.hashMatches(f, f.get("id"))) return Reply::text("Request hash doesn't match.", op);
    if (nameKey(f.get("id")) != nameKey(caller.account.login)) return Reply::text("8", op);
    if (!b.settings().playerCanChangeNick)
        return Reply::text("Nickname changes are turned off.", op);
    const std::string& nick = f.get("data");
    // Staff may take a staff name (their room ticket lets them carry it); nobody else.
    static const std::vector<std::string> kNone;
    const auto& reserved = isStaff(caller.account.status) ? kNone : b.staffNicknames();
    // checkNickname gives the reason for a refusal, and an empty text means the name is accepted.
    if (auto why = checkNickname(nick, caller.account.login, b.settings(), reserved); !why.empty())
        return Reply::text(why, op);
    bool done = false;
    try {
        done = b.storage().write([&](SqlTransaction& tx) {
            auto other = accounts::byNick(tx, nick);
            // The search ignores case, so going from "anna" to "Anna" finds the caller's own row;
            // that is allowed, and only another account's row blocks the change.
            if (other && other->id != caller.account.id) return false;
            tx.run("UPDATE accounts SET nick = ?, nick_key = ? WHERE id = ?",
                   {nick, nameKey(nick), caller.account.id});
            return true;
        });
    } catch (const UniqueViolation&) {
        // Taken by someone else between the check and the change.
    }
    // Both ways of losing the name end here: the search found another owner, or the update threw
    // and left done false.
    if (!done) return Reply::text("008", op);
    // The room service checks the nickname against the ticket: hand out one for the new name.
    Account renamed = caller.account;
    // The caller's record still has the old nickname, so the ticket is made from a changed copy.
    renamed.nick = nick;
    const std::string ticket = b.roomTicket(renamed);
    return Reply::text(ticket.empty() ? "success" : "success\nroomticket|" + ticket, op);
}

}  // namespace

Reply accountScript(Backend& b, const Request& r, const Caller* caller) {
    // The link from the mail is opened in a browser as a plain GET, without a type or request
    // hash, so it is handled before the type is looked at.
    if (r.method == "GET" && r.form.has("confirm")) return confirmReset(b, r.form.get("confirm"));
    auto type = r.form.integer("type");
    if (type == 2) return requestReset(b, r);
    if (type == 3) return resetPassword(b, r);
    // Types 2 and 3 are handled above this check because someone who forgot the password can't
    // sign in. Everything below may use the caller without a test.
    if (!caller) return Reply::http(401, "Sign in first.", "type");
    if (type == 1) return changePassword(b, r, *caller);
    if (type == 4) return changeNick(b, r, *caller);
    // The type is text from the client, so only its first 8 characters go into the operation
    // label.
    return Reply::text("Unknown operation.", "type=" + r.form.get("type").substr(0, 8));
}

}  // namespace backend
