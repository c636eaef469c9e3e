// Fixed-window failure counts in the table login_limits: a window lasts as long as its
// rule's block. Keys are "pair:ADDRESS|NAME", "address:ADDRESS" and "account:NAME".
#include "servers/backend/login_limiter.h"

#include <algorithm>

namespace backend {

namespace {

std::string pairKey(const std::string& account, const std::string& address) {
    return "pair:" + address + "|" + account;
}
std::string addressKey(const std::string& address) { return "address:" + address; }
std::string accountKey(const std::string& account) { return "account:" + account; }

LoginRule sane(LoginRule r) {
    return {std::max(1, r.failures), std::max<std::int64_t>(1, r.seconds)};
}

// One more failure for `key`: a new window when the last one is over, a block (and a fresh
// count) once the limit is reached. Each statement is one atomic step on the row, so
// backends counting at once on PostgreSQL lose no failure.
void bump(SqlTransaction& tx, const std::string& key, const LoginRule& rule, std::int64_t now) {
    tx.run(R"(INSERT INTO login_limits (limit_key, failures, window_start, blocked_until)
              VALUES (?, 1, ?, 0)
              ON CONFLICT (limit_key) DO UPDATE SET
                failures = CASE WHEN login_limits.window_start <= ? THEN 1
                                ELSE login_limits.failures + 1 END,
                window_start = CASE WHEN login_limits.window_start <= ? THEN ?
                                    ELSE login_limits.window_start END)",
           {key, now, now - rule.seconds, now - rule.seconds, now});
    tx.run(R"(UPDATE login_limits SET blocked_until = ?, failures = 0, window_start = ?
              WHERE limit_key = ? AND failures >= ?)",
           {now + rule.seconds, now, key, std::int64_t{rule.failures}});
}

}  // namespace

LoginLimiter::LoginLimiter(Storage& storage, LoginRules rules)
    : storage_(storage),
      rules_{sane(rules.accountAtAddress), sane(rules.address), sane(rules.account)},
      longest_(std::max(
          {rules_.accountAtAddress.seconds, rules_.address.seconds, rules_.account.seconds})) {}

std::int64_t LoginLimiter::blockedFor(const std::string& account, const std::string& address,
                                      std::int64_t now, bool acrossAddresses) {
    std::int64_t until = 0;
    storage_.read([&](SqlTransaction& tx) {
        const SqlResult r = tx.run(
            "SELECT blocked_until FROM login_limits WHERE limit_key = ? OR limit_key = ? OR "
            "limit_key = ?",
            {pairKey(account, address), addressKey(address),
             acrossAddresses ? accountKey(account) : pairKey(account, address)});
        for (const SqlRow& row : r.rows) until = std::max(until, row.integer(0));
    });
    return until > now ? until - now : 0;
}

void LoginLimiter::recordFailure(const std::string& account, const std::string& address,
                                 std::int64_t now) {
    storage_.write([&](SqlTransaction& tx) {
        bump(tx, pairKey(account, address), rules_.accountAtAddress, now);
        bump(tx, addressKey(address), rules_.address, now);
        bump(tx, accountKey(account), rules_.account, now);
        // Forget finished windows now and then, so that guessing at many names cannot grow
        // the table for ever. The check is per process; any backend's sweep serves all.
        std::int64_t last = lastPrune_.load();
        if (now - last >= longest_ && lastPrune_.compare_exchange_strong(last, now))
            tx.run("DELETE FROM login_limits WHERE blocked_until <= ? AND window_start <= ?",
                   {now, now - longest_});
        return true;
    });
}

void LoginLimiter::recordSuccess(const std::string& account, const std::string& address) {
    storage_.write([&](SqlTransaction& tx) {
        tx.run("DELETE FROM login_limits WHERE limit_key = ?", {pairKey(account, address)});
        return true;
    });
}

}  // namespace backend
