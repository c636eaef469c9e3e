// Fixed-window failure counts in the table login_limits: a window lasts as long as a block.
// Keys are "account:NAME" and "address:ADDRESS".
#include "servers/backend/login_limiter.h"

#include <algorithm>

namespace backend {

namespace {

std::string accountKey(const std::string& account) { return "account:" + account; }
std::string addressKey(const std::string& address) { return "address:" + address; }

// One more failure for `key`: a new window when the last one is over, a block (and a fresh
// count) once the limit is reached.
void bump(SqlTransaction& tx, const std::string& key, int limit, std::int64_t now,
          std::int64_t blockSeconds) {
    tx.run(R"(INSERT INTO login_limits (limit_key, failures, window_start, blocked_until)
              VALUES (?, 1, ?, 0)
              ON CONFLICT (limit_key) DO UPDATE SET
                failures = CASE WHEN login_limits.window_start <= ? THEN 1
                                ELSE login_limits.failures + 1 END,
                window_start = CASE WHEN login_limits.window_start <= ? THEN ?
                                    ELSE login_limits.window_start END)",
           {key, now, now - blockSeconds, now - blockSeconds, now});
    tx.run(R"(UPDATE login_limits SET blocked_until = ?, failures = 0, window_start = ?
              WHERE limit_key = ? AND failures >= ?)",
           {now + blockSeconds, now, key, std::int64_t{limit}});
}

}  // namespace

LoginLimiter::LoginLimiter(Storage& storage, int maxPerAccount, int maxPerAddress,
                           std::int64_t blockSeconds)
    : storage_(storage),
      maxPerAccount_(std::max(1, maxPerAccount)),
      maxPerAddress_(std::max(1, maxPerAddress)),
      blockSeconds_(std::max<std::int64_t>(1, blockSeconds)) {}

std::int64_t LoginLimiter::blockedFor(const std::string& account, const std::string& address,
                                      std::int64_t now) {
    std::int64_t until = 0;
    storage_.read([&](SqlTransaction& tx) {
        const SqlResult r =
            tx.run("SELECT blocked_until FROM login_limits WHERE limit_key = ? OR limit_key = ?",
                   {accountKey(account), addressKey(address)});
        for (const SqlRow& row : r.rows) until = std::max(until, row.integer(0));
    });
    return until > now ? until - now : 0;
}

void LoginLimiter::recordFailure(const std::string& account, const std::string& address,
                                 std::int64_t now) {
    storage_.write([&](SqlTransaction& tx) {
        bump(tx, accountKey(account), maxPerAccount_, now, blockSeconds_);
        bump(tx, addressKey(address), maxPerAddress_, now, blockSeconds_);
        // Forget finished windows now and then, so that guessing at many names cannot grow
        // the table for ever. The check is per process; any backend's sweep serves all.
        std::int64_t last = lastPrune_.load();
        if (now - last >= blockSeconds_ && lastPrune_.compare_exchange_strong(last, now))
            tx.run("DELETE FROM login_limits WHERE blocked_until <= ? AND window_start <= ?",
                   {now, now - blockSeconds_});
        return true;
    });
}

void LoginLimiter::recordSuccess(const std::string& account) {
    storage_.write([&](SqlTransaction& tx) {
        tx.run("DELETE FROM login_limits WHERE limit_key = ?", {accountKey(account)});
        return true;
    });
}

}  // namespace backend
