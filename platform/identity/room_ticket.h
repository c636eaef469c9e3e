// The room ticket the account backend issues at sign-in: the account id, nickname and
// role a player may use on the room and chat services.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/identity/signed_record.h"

namespace identity {

// The roles a ticket carries, numbered as the account backend numbers them.
inline constexpr std::int32_t kRoleAdmin = 1;
inline constexpr std::int32_t kRoleModerator = 2;
inline constexpr bool isStaffRole(std::int32_t role) {
    return role == kRoleAdmin || role == kRoleModerator;
}

struct RoomTicket {
    std::string accountId;
    std::string nickname;
    std::int32_t role = 0;       // the account's status number (normal user, admin, moderator)
    std::int64_t expiresAt = 0;  // Unix seconds; the ticket is refused from this second on
};

std::string sign(const RoomTicket& ticket, const SecretKey& secretKey);

// Checks the signature against the backend's public key and the expiry against `now`.
Verified<RoomTicket> verifyRoomTicket(std::string_view ticket, const PublicKey& publicKey,
                                      std::int64_t now);

}  // namespace identity
