// The identity token an identity provider hands the sign-in: who the provider says the
// player is, signed with the provider's key so the account backend can trust it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/identity/signed_record.h"

namespace identity {

struct IdentityToken {
    std::string provider;  // the provider's name, e.g. "dev"
    std::string uniqueId;  // stable id of the player at that provider
    std::string userName;
    std::int64_t issuedAt = 0;   // Unix seconds
    std::int64_t expiresAt = 0;  // Unix seconds; the token is refused from this second on
};

std::string sign(const IdentityToken& token, const SecretKey& secretKey);

// Checks the signature against the provider's public key and the expiry against `now`
// (Unix seconds).
Verified<IdentityToken> verifyIdentityToken(std::string_view token, const PublicKey& publicKey,
                                            std::int64_t now);

}  // namespace identity
