// Counts wrong sign-ins per account and per address and blocks further tries for a while
// once either count reaches its limit. The counts live in the database, so every backend
// serving it sees the same ones and a restart forgets nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "servers/backend/storage.h"

namespace backend {

class LoginLimiter {
  public:
    LoginLimiter(Storage& storage, int maxPerAccount, int maxPerAddress, std::int64_t blockSeconds);

    // Seconds left before `account` may try again from `address`; 0 when it may now.
    std::int64_t blockedFor(const std::string& account, const std::string& address,
                            std::int64_t now);
    void recordFailure(const std::string& account, const std::string& address, std::int64_t now);
    // A good sign-in clears the account's count (not the address's: one address may
    // guess at many accounts).
    void recordSuccess(const std::string& account);

  private:
    Storage& storage_;
    int maxPerAccount_;
    int maxPerAddress_;
    std::int64_t blockSeconds_;
    std::atomic<std::int64_t> lastPrune_{0};
};

}  // namespace backend
