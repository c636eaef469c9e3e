// The development identity provider: signs players in by name alone and hands the sign-in
// the credentials an outside provider would, plus a signed identity token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/identity/identity_token.h"
#include "platform/identity/key_pair.h"

namespace identity {

struct ProviderCredentials {
    std::string userName;
    std::string nickName;
    std::string uniqueId;
    std::string email;
    std::string token;  // identity token text, checked by the account backend
};

class DevIdentityProvider {
  public:
    static constexpr std::int64_t kDefaultTokenLifetimeSeconds = 3600;

    explicit DevIdentityProvider(KeyPair keys, std::string providerName = "dev",
                                 std::int64_t tokenLifetimeSeconds = kDefaultTokenLifetimeSeconds);

    // The same user name always gets the same unique id from the same provider key.
    ProviderCredentials signIn(std::string_view userName, std::string_view nickName,
                               std::string_view email, std::int64_t now) const;

    std::string uniqueIdFor(std::string_view userName) const;
    const PublicKey& publicKey() const { return keys_.publicKey; }
    const std::string& name() const { return providerName_; }

  private:
    KeyPair keys_;
    std::string providerName_;
    std::int64_t tokenLifetime_;
};

}  // namespace identity
