// Identity tokens and room tickets: what verifies, and why the rest is refused.
#include <gtest/gtest.h>

#include "platform/identity/dev_provider.h"
#include "platform/identity/identity_token.h"
#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"

namespace identity {
namespace {

// A fixed time handed to sign and verify calls, so the results do not depend on the machine's
// clock.
constexpr std::int64_t kNow = 1'800'000'000;

class SignedRecords : public ::testing::Test {
  protected:
    // A new fixture object is built for each test, so the keys differ from test to test and
    // nothing can rely on a particular value.
    KeyPair keys = KeyPair::generate();
    KeyPair otherKeys = KeyPair::generate();
};

TEST_F(SignedRecords, IdentityTokenRoundTripsWithEveryField) {
    IdentityToken t{"dev", "dev-42", "alice", kNow - 10, kNow + 60};
    auto v = verifyIdentityToken(sign(t, keys.secretKey), keys.publicKey, kNow);
    ASSERT_TRUE(v.ok()) << v.reason();
    EXPECT_EQ(v.record.provider, "dev");
    EXPECT_EQ(v.record.uniqueId, "dev-42");
    EXPECT_EQ(v.record.userName, "alice");
    EXPECT_EQ(v.record.issuedAt, kNow - 10);
    EXPECT_EQ(v.record.expiresAt, kNow + 60);
}

TEST_F(SignedRecords, RoomTicketRoundTripsWithEveryField) {
    RoomTicket t{"1234", "Alice", 2, kNow + 60};
    auto v = verifyRoomTicket(sign(t, keys.secretKey), keys.publicKey, kNow);
    ASSERT_TRUE(v.ok()) << v.reason();
    EXPECT_EQ(v.record.accountId, "1234");
    EXPECT_EQ(v.record.nickname, "Alice");
    EXPECT_EQ(v.record.role, 2);
    EXPECT_EQ(v.record.expiresAt, kNow + 60);
}

TEST_F(SignedRecords, TextIsUrlAndFormSafe) {
    const std::string text = sign(
        IdentityToken{"dev", "id", "name with spaces|and:punct", kNow, kNow + 1}, keys.secretKey);
    // These are the 64 characters of base64url. The padding sign is not among them, so the text
    // must come without it; the spaces, bar and colon in the name show that fields are encoded and
    // not copied through.
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
}

TEST_F(SignedRecords, ExpiresAtTheExpirySecond) {
    const std::string text = sign(RoomTicket{"1", "A", 0, kNow}, keys.secretKey);
    // The expiry second itself is already too late: a ticket that expires at kNow passes at kNow -
    // 1 and fails at kNow.
    EXPECT_TRUE(verifyRoomTicket(text, keys.publicKey, kNow - 1).ok());
    auto v = verifyRoomTicket(text, keys.publicKey, kNow);
    EXPECT_EQ(v.failure, VerifyFailure::Expired);
    EXPECT_STREQ(v.reason(), "expired");
}

TEST_F(SignedRecords, RefusesForgedAndMalformedRecords) {
    const std::string good = sign(RoomTicket{"1", "Alice", 0, kNow + 60}, keys.secretKey);
    std::string flipped = good;
    // Picks B when the character is already A, so the text is sure to change, and stays within the
    // base64url alphabet. The text still decodes, and the refusal comes from the signature.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    // A ticket signed with somebody else's key, claiming a staff role.
    const std::string otherKey = sign(RoomTicket{"1", "Alice", 1, kNow + 60}, otherKeys.secretKey);
    // An identity token is not a room ticket even under the same key.
    const std::string wrongKind =
        sign(IdentityToken{"dev", "1", "Alice", kNow, kNow + 60}, keys.secretKey);

    // Forged means that the text had the right shape but the signature did not match; Malformed
    // covers the rest. The truncated case keeps 40 characters, which decode to 30 bytes, less than
    // the 64 of an Ed25519 signature. The wrong kind carries a good signature, so its refusal
    // comes from the content.
    struct Case {
        const char* name;
        std::string text;
        VerifyFailure expected;
    } cases[] = {
        {"flipped byte", flipped, VerifyFailure::Forged},
        {"other key", otherKey, VerifyFailure::Forged},
        {"empty", "", VerifyFailure::Malformed},
        {"not base64url", "abc$def", VerifyFailure::Malformed},
        {"padded", good + "=", VerifyFailure::Malformed},
        {"truncated below a signature", good.substr(0, 40), VerifyFailure::Malformed},
        {"oversized", std::string(kMaxRecordTextBytes + 1, 'A'), VerifyFailure::Malformed},
        {"wrong kind", wrongKind, VerifyFailure::Malformed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verifyRoomTicket(c.text, keys.publicKey, kNow).failure, c.expected) << c.name;
    }
}

TEST_F(SignedRecords, TruncatedPayloadWithValidSignatureIsMalformed) {
    // A signed payload that stops inside a field must not read past its end.
    RecordWriter w("KRT1");
    // One string is written where a ticket holds account id, nickname, role and expiry, so the
    // reader runs out of bytes after the first field.
    w.putString("1");
    // Sealed with the matching key, so the signature check passes and the parser itself has to
    // notice the missing fields.
    const std::string text = sealRecord(w.bytes(), keys.secretKey);
    EXPECT_EQ(verifyRoomTicket(text, keys.publicKey, kNow).failure, VerifyFailure::Malformed);
}

TEST(DevIdentityProvider, HandsOutVerifiableCredentialsWithStableIds) {
    DevIdentityProvider provider(KeyPair::generate(), "dev", 600);
    auto c = provider.signIn("alice", "Ali", "alice@example.org", kNow);
    EXPECT_EQ(c.userName, "alice");
    EXPECT_EQ(c.nickName, "Ali");
    EXPECT_EQ(c.email, "alice@example.org");
    // Nickname, email and time differ here and the id stays the same, while the next line keeps
    // the nickname and changes the user name, which gives another id. The id follows the user
    // name.
    EXPECT_EQ(c.uniqueId, provider.signIn("alice", "other", "", kNow + 5).uniqueId);
    EXPECT_NE(c.uniqueId, provider.signIn("bob", "Ali", "", kNow).uniqueId);

    // The provider was given a lifetime of 600 seconds: a token issued at kNow still passes at
    // kNow + 599 and has expired at kNow + 600.
    auto v = verifyIdentityToken(c.token, provider.publicKey(), kNow + 599);
    ASSERT_TRUE(v.ok()) << v.reason();
    EXPECT_EQ(v.record.uniqueId, c.uniqueId);
    EXPECT_EQ(v.record.userName, "alice");
    EXPECT_EQ(v.record.provider, "dev");
    EXPECT_EQ(verifyIdentityToken(c.token, provider.publicKey(), kNow + 600).failure,
              VerifyFailure::Expired);
}

}  // namespace
}  // namespace identity
