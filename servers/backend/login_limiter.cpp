// Fixed-window failure counts: a window lasts as long as a block.
#include "servers/backend/login_limiter.h"

#include <algorithm>

namespace backend {

LoginLimiter::LoginLimiter(int maxPerAccount, int maxPerAddress, std::int64_t blockSeconds)
    : maxPerAccount_(std::max(1, maxPerAccount)),
      maxPerAddress_(std::max(1, maxPerAddress)),
      blockSeconds_(std::max<std::int64_t>(1, blockSeconds)) {}

std::int64_t LoginLimiter::left(std::unordered_map<std::string, Entry>& map, const std::string& key,
                                std::int64_t now) {
    auto it = map.find(key);
    if (it == map.end() || it->second.blockedUntil <= now) return 0;
    return it->second.blockedUntil - now;
}

std::int64_t LoginLimiter::blockedFor(const std::string& account, const std::string& address,
                                      std::int64_t now) {
    std::lock_guard lock(mutex_);
    return std::max(left(accounts_, account, now), left(addresses_, address, now));
}

void LoginLimiter::bump(std::unordered_map<std::string, Entry>& map, const std::string& key,
                        int limit, std::int64_t now) {
    Entry& e = map[key];
    if (now - e.windowStart >= blockSeconds_) {
        e.failures = 0;
        e.windowStart = now;
    }
    if (++e.failures >= limit) {
        e.blockedUntil = now + blockSeconds_;
        e.failures = 0;
        e.windowStart = now;
    }
}

void LoginLimiter::recordFailure(const std::string& account, const std::string& address,
                                 std::int64_t now) {
    std::lock_guard lock(mutex_);
    bump(accounts_, account, maxPerAccount_, now);
    bump(addresses_, address, maxPerAddress_, now);
    prune(now);
}

void LoginLimiter::recordSuccess(const std::string& account) {
    std::lock_guard lock(mutex_);
    accounts_.erase(account);
}

void LoginLimiter::prune(std::int64_t now) {
    // Forget stale entries now and then so that guessing at many names cannot grow the maps
    // forever.
    if (now - lastPrune_ < blockSeconds_) return;
    lastPrune_ = now;
    for (auto* map : {&accounts_, &addresses_}) {
        std::erase_if(*map, [&](const auto& kv) {
            return kv.second.blockedUntil <= now && now - kv.second.windowStart >= blockSeconds_;
        });
    }
}

}  // namespace backend
