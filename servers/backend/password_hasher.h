// Argon2id password hashes (libsodium), with a bound on how many run at once so that a
// burst of sign-ins cannot take all the memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace backend {

class PasswordHasher {
  public:
    PasswordHasher(unsigned long long opsLimit, std::size_t memLimit, int concurrency);

    // The encoded hash (algorithm, cost and salt included); empty on failure.
    std::string hash(std::string_view password);
    bool verify(const std::string& encoded, std::string_view password);
    // A hash made with an older cost still verifies; this tells when to replace it.
    bool needsRehash(const std::string& encoded) const;

  private:
    class Slot;
    unsigned long long opsLimit_;
    std::size_t memLimit_;
    int free_;
    std::mutex mutex_;
    std::condition_variable ready_;
};

}  // namespace backend
