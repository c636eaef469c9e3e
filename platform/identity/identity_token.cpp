// Layout of identity tokens and room tickets (kind tags "KID1" and "KRT1").
#include "platform/identity/identity_token.h"

#include "platform/identity/room_ticket.h"

namespace identity {
namespace {

// The tag opens the signed bytes, so a room ticket signed with the same key still fails expectTag
// in verifyIdentityToken, and the reverse holds for tokens.
constexpr std::string_view kTokenTag = "KID1";
constexpr std::string_view kTicketTag = "KRT1";

}  // namespace

std::string sign(const IdentityToken& token, const SecretKey& secretKey) {
    RecordWriter w(kTokenTag);
    // Fields carry no names in the payload, so this order and these types must match the reads in
    // verifyIdentityToken exactly.
    w.putString(token.provider).putString(token.uniqueId).putString(token.userName);
    w.putI64(token.issuedAt).putI64(token.expiresAt);
    return sealRecord(w.bytes(), secretKey);
}

Verified<IdentityToken> verifyIdentityToken(std::string_view token, const PublicKey& publicKey,
                                            std::int64_t now) {
    Verified<IdentityToken> result;
    // On success openRecord sets result.failure to None, so from here on only the checks below can
    // turn the result into a refusal.
    auto payload = openRecord(token, publicKey, result.failure);
    if (!payload) return result;
    RecordReader r(*payload);
    // The return value can be ignored: a wrong tag marks the reader failed, the reads below then
    // give empty values, and atEnd() is false.
    r.expectTag(kTokenTag);
    result.record.provider = r.getString();
    result.record.uniqueId = r.getString();
    result.record.userName = r.getString();
    result.record.issuedAt = r.getI64();
    result.record.expiresAt = r.getI64();
    if (!r.atEnd() || result.record.uniqueId.empty()) {
        // The reset drops fields already read from a bad payload. It must come before failure is
        // set, since it overwrites that too.
        result = {};
        result.failure = VerifyFailure::Malformed;
    } else if (now >= result.record.expiresAt) {
        // An expired token keeps its fields. With expiresAt 100, a `now` of 99 passes and 100 is
        // refused.
        result.failure = VerifyFailure::Expired;
    }
    return result;
}

std::string sign(const RoomTicket& ticket, const SecretKey& secretKey) {
    RecordWriter w(kTicketTag);
    w.putString(ticket.accountId)
        .putString(ticket.nickname)
        .putI32(ticket.role)
        .putI64(ticket.expiresAt);
    return sealRecord(w.bytes(), secretKey);
}

Verified<RoomTicket> verifyRoomTicket(std::string_view ticket, const PublicKey& publicKey,
                                      std::int64_t now) {
    Verified<RoomTicket> result;
    auto payload = openRecord(ticket, publicKey, result.failure);
    if (!payload) return result;
    RecordReader r(*payload);
    r.expectTag(kTicketTag);
    result.record.accountId = r.getString();
    result.record.nickname = r.getString();
    // The role is passed on as signed, with no range check, so callers must expect numbers other
    // than the known roles.
    result.record.role = r.getI32();
    result.record.expiresAt = r.getI64();
    if (!r.atEnd() || result.record.accountId.empty()) {
        result = {};
        result.failure = VerifyFailure::Malformed;
    } else if (now >= result.record.expiresAt) {
        result.failure = VerifyFailure::Expired;
    }
    return result;
}

}  // namespace identity
