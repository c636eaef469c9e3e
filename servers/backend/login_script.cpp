// Sign-in (kx_Login): password, remembered session token (for password and provider
// accounts alike) or identity-provider token;
// answers the account record as key lines plus the session and room ticket lines.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/identity/identity_token.h"
#include "servers/backend/crypto.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

// "success" and one "key|value" line per field of the account record.
std::string signInAnswer(SqlTransaction& tx, const Account& a, const std::string& token,
                         const std::string& ticket) {
    std::string out = "success\n";
    auto line = [&](const std::string& key, const std::string& value) {
        out += key + "|" + value + "\n";
    };
    line("name", a.login);
    line("nick", a.nick);
    line("id", std::to_string(a.id));
    line("kills", std::to_string(a.kills));
    line("deaths", std::to_string(a.deaths));
    line("score", std::to_string(a.score));
    line("coins", std::to_string(a.coins));
    line("playtime", std::to_string(a.playtime));
    line("ip", a.ip);
    line("meta", a.meta);
    line("friends", a.friends);
    line("status", std::to_string(a.status));
    line("user_date", a.userDate);
    line("clan", std::to_string(accounts::clanOf(tx, a.id)));
    line("clan_invitations", accounts::invitationsOf(tx, a.id));
    line("purchases", accounts::purchaseLine(tx, a.id));
    for (const auto& [key, value] : accounts::savedValues(tx, a.id)) line(key, value);
    if (!token.empty()) line("session", token);
    if (!ticket.empty()) line("roomticket", ticket);
    return out;
}

Reply refused(Backend& b, const std::string& login, const std::string& address,
              const std::string& op) {
    b.limiter().recordFailure(nameKey(login), address, b.now());
    b.metrics().recordSignInFailure();
    return Reply::http(401, "Wrong user name or password.", op);
}

}  // namespace

Reply loginScript(Backend& b, const Request& r, const Caller* caller) {
    const Form& f = r.form;
    if (f.get("signout") == "1") {
        if (!caller) return Reply::http(401, "Sign in first.", "signout");
        b.storage().write([&](SqlTransaction& tx) {
            accounts::endSession(tx, caller->tokenHash);
            return true;
        });
        return Reply::text("done", "signout");
    }

    const std::string appAuth = f.has("appAuth") ? nameKey(f.get("appAuth")) : "veyra";
    const std::string& login = f.get("name");
    const std::string& password = f.get("password");
    const std::string op = "appAuth=" + appAuth;
    if (login.empty() || login.size() > 64 || password.size() > 1024)
        return refused(b, login, r.remoteAddr, op);

    std::optional<Account> account;
    std::string token;  // kept when a remembered session signs in again
    if (appAuth == "veyra") {
        b.storage().read([&](SqlTransaction& tx) {
            account = accounts::byLogin(tx, login);
            if (!account || account->authType != "veyra") return;
            // A remembered sign-in carries its session token instead of the password.
            if (caller && caller->account.id == account->id) {
                token = r.bearer;
            } else if (auto owner = accounts::sessionAccount(tx, sha256Hex(password), b.now());
                       owner && *owner == account->id) {
                token = password;
            }
        });
    }
    const bool rememberedProvider = appAuth != "veyra" && caller &&
                                    caller->account.authType == appAuth &&
                                    nameKey(caller->account.login) == nameKey(login);
    // A remembered session, or the address the account last signed in from, is no
    // stranger guessing: the limit across addresses leaves those tries alone, so that
    // guesses from elsewhere cannot keep the owner out.
    const bool known =
        !token.empty() || rememberedProvider || (account && account->ip == r.remoteAddr);
    if (auto wait = b.limiter().blockedFor(nameKey(login), r.remoteAddr, b.now(), !known);
        wait > 0) {
        b.metrics().recordSignInFailure();
        return Reply::text(
            "Too many failed sign-ins, try again in " + std::to_string(wait) + " seconds.", op);
    }

    if (appAuth == "veyra") {
        if (!account || account->authType != "veyra") return refused(b, login, r.remoteAddr, op);
        if (token.empty() && !b.hasher().verify(account->passwordHash, password)) {
            return refused(b, login, r.remoteAddr, op);
        }
    } else if (rememberedProvider) {
        // A remembered provider sign-in: the session it was given stands for the token.
        account = caller->account;
        token = r.bearer;
    } else {
        const identity::PublicKey* key = b.providerKey(appAuth);
        if (!key) return Reply::text("Unknown sign-in provider.", op);
        auto verified = identity::verifyIdentityToken(f.get("idtoken"), *key, b.now());
        std::string reversed(password.rbegin(), password.rend());
        if (!verified || verified.record.provider != appAuth ||
            verified.record.uniqueId != reversed || verified.record.userName != login) {
            b.metrics().recordSignInFailure();
            return Reply::text(std::string("Identity token refused: ") +
                                   (verified ? "does not match" : verified.reason()),
                               op);
        }
        b.storage().read(
            [&](SqlTransaction& tx) { account = accounts::byProvider(tx, appAuth, reversed); });
        // The sign-in scene creates the account on this answer.
        if (!account) return Reply::http(401, "No account for this provider sign-in yet.", op);
    }

    if (!account->active) return Reply::text("7", op);
    b.limiter().recordSuccess(nameKey(login), r.remoteAddr);

    const bool banned = account->status == static_cast<int>(Role::Banned);
    std::string rehash;
    if (appAuth == "veyra" && token.empty() && b.hasher().needsRehash(account->passwordHash)) {
        rehash = b.hasher().hash(password);
    }
    if (!banned && token.empty()) token = randomToken();
    std::string body;
    b.storage().write([&](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET ip = ?, last_login = ? WHERE id = ?",
               {r.remoteAddr, b.now(), account->id});
        if (!rehash.empty())
            tx.run("UPDATE accounts SET password_hash = ? WHERE id = ?", {rehash, account->id});
        account->ip = r.remoteAddr;
        // A banned account gets its record (the sign-in scene shows the ban) but no session.
        if (!banned) {
            accounts::createSession(tx, account->id, sha256Hex(token), b.now(),
                                    b.now() + b.settings().sessionLifetimeSeconds);
        }
        body = signInAnswer(tx, *account, banned ? std::string() : token,
                            banned ? std::string() : b.roomTicket(*account));
        return true;
    });
    return Reply::text(std::move(body), op);
}

}  // namespace backend
