// Counts wrong sign-ins per account and per address and blocks further tries for a while
// once either count reaches its limit. Kept in memory: a restart forgets the counts.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace backend {

class LoginLimiter {
  public:
    LoginLimiter(int maxPerAccount, int maxPerAddress, std::int64_t blockSeconds);

    // Seconds left before `account` may try again from `address`; 0 when it may now.
    std::int64_t blockedFor(const std::string& account, const std::string& address,
                            std::int64_t now);
    void recordFailure(const std::string& account, const std::string& address, std::int64_t now);
    // A good sign-in clears the account's count (not the address's: one address may
    // guess at many accounts).
    void recordSuccess(const std::string& account);

  private:
    struct Entry {
        int failures = 0;
        std::int64_t windowStart = 0;
        std::int64_t blockedUntil = 0;
    };
    void bump(std::unordered_map<std::string, Entry>& map, const std::string& key, int limit,
              std::int64_t now);
    std::int64_t left(std::unordered_map<std::string, Entry>& map, const std::string& key,
                      std::int64_t now);
    void prune(std::int64_t now);

    int maxPerAccount_;
    int maxPerAddress_;
    std::int64_t blockSeconds_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> accounts_;
    std::unordered_map<std::string, Entry> addresses_;
    std::int64_t lastPrune_ = 0;
};

}  // namespace backend
