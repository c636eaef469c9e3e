// Argon2id through crypto_pwhash_str.
#include "servers/backend/password_hasher.h"

#include <sodium.h>

namespace backend {

// Hashes and checks passwords while limiting how many computations run at once. A Slot acts as one
// permit of a counting semaphore: its constructor waits until free_ is above zero and takes one,
// its destructor gives it back and wakes one waiter. hash and verify hold a Slot until they
// return, on failure too.
class PasswordHasher::Slot {
  public:
    explicit Slot(PasswordHasher& h) : h_(h) {
        std::unique_lock lock(h_.mutex_);
        h_.ready_.wait(lock, [this] { return h_.free_ > 0; });
        --h_.free_;
    }
    ~Slot() {
        std::lock_guard lock(h_.mutex_);
        ++h_.free_;
        h_.ready_.notify_one();
    }

  private:
    PasswordHasher& h_;
};

// A concurrency below 1 becomes 1; with no permits every hash would wait forever.
PasswordHasher::PasswordHasher(unsigned long long opsLimit, std::size_t memLimit, int concurrency)
    : opsLimit_(opsLimit), memLimit_(memLimit), free_(concurrency < 1 ? 1 : concurrency) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string PasswordHasher::hash(std::string_view password) {
    Slot slot(*this);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), opsLimit_, memLimit_,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    return out;
}

bool PasswordHasher::verify(const std::string& encoded, std::string_view password) {
    // Answered before a permit is taken, so an account without a password hash costs no wait.
    if (encoded.empty()) return false;
    Slot slot(*this);
    return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

// Only reads the parameters in the encoded text, so it needs no Slot. A text libsodium cannot
// parse also gives true.
bool PasswordHasher::needsRehash(const std::string& encoded) const {
    return crypto_pwhash_str_needs_rehash(encoded.c_str(), opsLimit_, memLimit_) != 0;
}

}  // namespace backend
