// Counts wrong sign-ins and blocks further tries for a while once a count reaches its
// limit: per account from one address (so a stranger's guesses block the stranger, not the
// owner), per address (one address guessing at many accounts), and, more slowly, per
// account across all addresses (guessing from many addresses stays bounded). The counts
// live in the database, so every backend serving it sees the same ones and a restart
// forgets nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "servers/backend/storage.h"

namespace backend {

// At most `failures` wrong tries in a window of `seconds`; then blocked for `seconds`.
struct LoginRule {
    int failures = 5;
    std::int64_t seconds = 300;
};

struct LoginRules {
    LoginRule accountAtAddress{5, 300};
    LoginRule address{20, 300};
    LoginRule account{100, 3600};
};

class LoginLimiter {
  public:
    LoginLimiter(Storage& storage, LoginRules rules);

    // Seconds left before `account` may try again from `address`; 0 when it may now.
    // `acrossAddresses` false leaves out the limit across addresses, for tries that are
    // no stranger's guess (the account's own last address, a remembered session).
    std::int64_t blockedFor(const std::string& account, const std::string& address,
                            std::int64_t now, bool acrossAddresses = true);
    void recordFailure(const std::string& account, const std::string& address, std::int64_t now);
    // A good sign-in clears the account's count at this address (not the address's: one
    // address may guess at many accounts; not the one across addresses: the owner's
    // sign-in must not give a stranger a fresh allowance).
    void recordSuccess(const std::string& account, const std::string& address);

  private:
    Storage& storage_;
    LoginRules rules_;
    std::int64_t longest_;
    std::atomic<std::int64_t> lastPrune_{0};
};

}  // namespace backend
