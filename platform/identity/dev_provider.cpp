// Development identity provider: stable unique ids from a keyed hash of the user name.
#include "platform/identity/dev_provider.h"

#include <sodium.h>

#include <utility>

namespace identity {

DevIdentityProvider::DevIdentityProvider(KeyPair keys, std::string providerName,
                                         std::int64_t tokenLifetimeSeconds)
    : keys_(keys), providerName_(std::move(providerName)), tokenLifetime_(tokenLifetimeSeconds) {}

// The public key is the hash key, so replacing the key pair changes every user's id. The name is
// hashed byte for byte, so "Ann" and "ann" get different ids.
std::string DevIdentityProvider::uniqueIdFor(std::string_view userName) const {
    ensureSodium();
    std::array<std::uint8_t, 12> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(userName.data()), userName.size(),
                       keys_.publicKey.data(), keys_.publicKey.size());
    // 12 bytes make 24 hex digits, plus one place for the terminating zero that sodium_bin2hex
    // writes; pop_back removes it again.
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return providerName_ + "-" + hex;
}

ProviderCredentials DevIdentityProvider::signIn(std::string_view userName,
                                                std::string_view nickName, std::string_view email,
                                                std::int64_t now) const {
    ProviderCredentials c;
    c.userName = userName;
    c.nickName = nickName;
    c.email = email;
    c.uniqueId = uniqueIdFor(userName);
    // The token carries the unique id and user name but not the nickname or email. With the
    // default lifetime, now = 1000 gives an expiry of 4600.
    IdentityToken token{providerName_, c.uniqueId, c.userName, now, now + tokenLifetime_};
    c.token = sign(token, keys_.secretKey);
    return c;
}

}  // namespace identity
