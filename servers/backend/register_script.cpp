// Registration (kx_Register): the rules of the sign-up form checked again on the server;
// coins, e-mail rules and the address come from the settings and the connection.
#include <spdlog/spdlog.h>

#include "platform/identity/identity_token.h"
#include "servers/backend/crypto.h"
#include "servers/backend/rules.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

// The mailed link of an e-mail verification: GET kx_Register.php?verify=KEY.
Reply verifyEmail(Backend& b, const std::string& key) {
    // One UPDATE both finds and activates the account, so a link works once: the second visit
    // matches no row, as verify_key is already cleared. The table holds only the hash of the
    // mailed key, hence sha256Hex.
    bool done = b.storage().write([&](SqlTransaction& tx) {
        auto res = tx.run(
            "UPDATE accounts SET active = 1, verify_key = '' WHERE verify_key = ? AND active = 0",
            {sha256Hex(key)});
        return res.affected == 1;
    });
    if (!done) return Reply::text("This verification link is not valid (any more).", "verify");
    return Reply::text("Your account is active now, you can sign in.", "verify");
}

}  // namespace

// Creates an account in two stages. First the form is checked and the Account filled in, either
// from an identity token or from a password and e-mail; then one write does the checks that need
// the database, inserts the row and sends the verification mail. Refusals found in the write go
// back as short codes in answer.
Reply registerScript(Backend& b, const Request& r, const Caller*) {
    const Form& f = r.form;
    const BackendSettings& s = b.settings();
    // Handled before the hash check, because a mailed link carries just the key.
    if (r.method == "GET" && f.has("verify")) return verifyEmail(b, f.get("verify"));

    const std::string& login = f.get("name");
    const std::string& nick = f.get("nick");
    const std::string& password = f.get("password");
    const std::string op = "register";
    if (!b.hashMatches(f, login + password)) return Reply::text("Request hash doesn't match.", op);

    Account a;
    if (f.has("idtoken")) {
        // An identity-provider account: its name and password come from the signed token.
        std::string provider;
        identity::Verified<identity::IdentityToken> verified;
        for (const auto& [name, key] : s.identityProviders) {
            if (const auto* k = b.providerKey(name)) {
                verified = identity::verifyIdentityToken(f.get("idtoken"), *k, b.now());
                // A valid signature is not enough: the token must also name the provider whose key
                // verified it, so one provider cannot vouch for accounts of another.
                if (verified && verified.record.provider == name) {
                    provider = name;
                    break;
                }
            }
        }
        // In this branch the password field carries the provider's unique id backwards: "321cba"
        // stands for the id "abc123".
        std::string reversed(password.rbegin(), password.rend());
        // An empty provider is tested first, since verified may then hold a failed attempt. The
        // token's user name must equal the login, except that a token without one is accepted when
        // login and nick are the same.
        if (provider.empty() || verified.record.uniqueId != reversed ||
            (verified.record.userName != login &&
             !(verified.record.userName.empty() && login == nick))) {
            return Reply::text("Identity token refused.", op);
        }
        a.authType = provider;
        a.providerId = verified.record.uniqueId;
        a.email = "none";
    } else {
        if (password.empty()) return Reply::text("Password is empty", op);
        if (static_cast<int>(password.size()) < s.minPasswordLength) {
            return Reply::text("your password must be at least <b>" +
                                   std::to_string(s.minPasswordLength) + "</b> characters",
                               op);
        }
        if (password.size() > 1024) return Reply::text("Password is too long.", op);
        const std::string& email = f.get("email");
        if (s.requireEmailVerification) {
            if (!isEmail(email)) return Reply::text("4", op);
            a.email = email;
        } else {
            // With verification off a malformed address is no error; the account is stored with
            // "none", which the duplicate check below skips.
            a.email = isEmail(email) ? email : "none";
        }
        // An account that must verify its address starts inactive and is switched on by
        // verifyEmail.
        a.active = !s.requireEmailVerification;
    }

    if (login.empty()) return Reply::text("Login name is empty", op);
    if (login.size() < 3)
        return Reply::text("Login name need have at least 3 or more characters length.", op);
    if (!isUserName(login, s.maxNameLength))
        return Reply::text("Login Name contain not allowed characters.", op);
    if (auto why = checkNickname(nick, login, s, b.staffNicknames()); !why.empty())
        return Reply::text(why, op);

    a.login = login;
    a.nick = nick;
    a.coins = s.initialCoins;
    a.ip = r.remoteAddr;
    a.created = b.now();
    a.userDate = today(b.now());
    // Accounts from a provider carry that provider's name here and get no password hash. Hashing
    // is slow on purpose, so it happens before the write begins.
    if (a.authType == "veyra") {
        a.passwordHash = b.hasher().hash(password);
        // An empty result means hashing failed; the request stops here, so no account is stored
        // without its hash.
        if (a.passwordHash.empty()) return Reply::http(500, "Server error.", op);
    }
    std::string verifyKey;
    if (!a.active) {
        // The plain token goes out only in the mail, and the account keeps its SHA-256.
        verifyKey = randomToken(24);
        a.verifyKey = sha256Hex(verifyKey);
    }

    // Set by the lambda on each refusal; returning false from it drops the write.
    std::string answer = "success";
    b.storage().write([&](SqlTransaction& tx) {
        if (a.email != "none" && !s.canRegisterSameEmail && accounts::emailTaken(tx, a.email)) {
            answer = "5";
            return false;
        }
        if (!accounts::insert(tx, a)) {
            // "3" means the login exists, or below that the provider's account is already
            // registered; any other failed insert answers "008".
            answer = accounts::byLogin(tx, a.login) ? "3" : "008";
            if (!a.providerId.empty() && accounts::byProvider(tx, a.authType, a.providerId))
                answer = "3";
            return false;
        }
        if (!verifyKey.empty()) {
            std::string link = b.linkBase() + "kx_Register.php?verify=" + verifyKey;
            // Sent inside the write, so that a mail that cannot be stored undoes the insert and
            // the name stays free for another try.
            if (!b.outbox().send(a.email, "Verify your account",
                                 "Hello " + a.nick +
                                     ",\n\nopen this link to activate your account:\n" + link +
                                     "\n")) {
                answer = "6";
                return false;
            }
        }
        return true;
    });
    return Reply::text(answer, op);
}

}  // namespace backend
