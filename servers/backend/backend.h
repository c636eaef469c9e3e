// The account backend without its HTTP binding: decodes secure fields, resolves the
// caller's session, runs the script's operation and encrypts the answer when asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/identity/key_pair.h"
#include "servers/backend/accounts.h"
#include "servers/backend/budgets.h"
#include "servers/backend/catalogue.h"
#include "servers/backend/login_limiter.h"
#include "servers/backend/metrics.h"
#include "servers/backend/outbox.h"
#include "servers/backend/password_hasher.h"
#include "servers/backend/request.h"
#include "servers/backend/rsa_key.h"
#include "servers/backend/settings.h"
#include "servers/backend/storage.h"

namespace backend {

// The signed-in account a request acts for, from its "Authorization: Bearer" token.
struct Caller {
    Account account;
    std::string tokenHash;

    bool staff() const { return isStaff(account.status); }
    bool admin() const { return account.status == static_cast<int>(Role::Admin); }
    bool banned() const { return account.status == static_cast<int>(Role::Banned); }
};

class Backend {
  public:
    using Clock = std::function<std::int64_t()>;  // Unix seconds

    // Throws std::runtime_error when a configured key file cannot be read.
    Backend(BackendSettings settings, std::unique_ptr<Storage> storage, Clock clock = {});

    Reply handle(Request& request);
    // Whether answers of `script` may wait for a password hash (a sign-in, a registration,
    // a password change): tens of milliseconds, where other answers take well under one.
    static bool hashesPasswords(const std::string& script);

    // Makes the named existing accounts administrators; returns the names not found.
    std::vector<std::string> grantStaff(const std::vector<std::string>& logins);

    const BackendSettings& settings() const { return settings_; }
    Storage& storage() { return *storage_; }
    PasswordHasher& hasher() { return hasher_; }
    LoginLimiter& limiter() { return limiter_; }
    const Budgets& budgets() const { return budgets_; }
    const ShopCatalogue& catalogue() const { return catalogue_; }
    // The game data's staff names ("GameTeam"), which only staff may take as nickname.
    const std::vector<std::string>& staffNicknames() const { return staffNicknames_; }
    Outbox& outbox() { return outbox_; }
    Metrics& metrics() { return metrics_; }
    const RsaKey* rsaKey() const { return rsa_ ? &*rsa_ : nullptr; }
    const identity::PublicKey* storeKey() const { return storeKey_ ? &*storeKey_ : nullptr; }
    const identity::PublicKey* providerKey(const std::string& provider) const;
    std::int64_t now() const { return clock_(); }

    // The protocol's integrity hash: lower-case MD5 of `subject` followed by the secret.
    std::string secretHash(const std::string& subject) const;
    bool hashMatches(const Form& form, const std::string& subject) const;

    // The ranking is read far more often than it changes: its answer is kept for
    // rankingCacheMilliseconds (per requested length).
    std::optional<std::string> cachedRanking(std::int64_t limit);
    void keepRanking(std::int64_t limit, const std::string& body);

    // The signed room ticket of the sign-in answer; empty when no ticket key is set.
    std::string roomTicket(const Account& account) const;

    // What the HTTP server serves ("http://127.0.0.1:8080/"), set when it binds; the base
    // of mailed links is public_url when set, else this.
    void setServedBase(std::string base);
    std::string servedBase() const;
    std::string linkBase() const;
    // Whether the database answers a query now (the health check).
    bool databaseReachable();

  private:
    void decryptSecureFields(Form& form) const;
    std::optional<Caller> resolveCaller(const std::string& bearer);

    BackendSettings settings_;
    std::unique_ptr<Storage> storage_;
    Clock clock_;
    PasswordHasher hasher_;
    LoginLimiter limiter_;
    Budgets budgets_;
    ShopCatalogue catalogue_;
    std::vector<std::string> staffNicknames_;
    Outbox outbox_;
    Metrics metrics_;
    std::optional<RsaKey> rsa_;
    std::optional<identity::KeyPair> ticketKeys_;
    std::optional<identity::PublicKey> storeKey_;
    std::map<std::string, identity::PublicKey> providerKeys_;

    struct CachedRanking {
        std::string body;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex rankingMutex_;
    std::map<std::int64_t, CachedRanking> ranking_;
    mutable std::mutex servedMutex_;
    std::string servedBase_;
};

}  // namespace backend
