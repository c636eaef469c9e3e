// Receipt checks the backend relies on: a receipt verifies only under the store's key and
// unaltered. (Refusing a replayed transaction id is the backend's own ledger check.)
#include "platform/store/receipt.h"

#include <gtest/gtest.h>

#include "platform/identity/identity_token.h"
#include "platform/identity/key_pair.h"

namespace store {
namespace {

TEST(Receipt, VerifiesUnderTheStoreKeyOnly) {
    const auto storeKeys = identity::KeyPair::generate();
    const auto forgerKeys = identity::KeyPair::generate();
    const Receipt r{"coins_100", "abc123", 1'800'000'000};
    const std::string text = signReceipt(r, storeKeys.secretKey);

    auto v = verifyReceipt(text, storeKeys.publicKey);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.record.productId, "coins_100");
    EXPECT_EQ(v.record.transactionId, "abc123");
    EXPECT_EQ(v.record.purchaseTime, 1'800'000'000);
    EXPECT_EQ(verifyReceipt(text, storeKeys.publicKey).record.transactionId, "abc123")
        << "the same receipt verifies again: replay detection needs the transaction id";

    // A forger re-signs a bigger pack with his own key.
    const std::string forged = signReceipt(Receipt{"coins_500", "abc123", 1}, forgerKeys.secretKey);
    EXPECT_EQ(verifyReceipt(forged, storeKeys.publicKey).failure, identity::VerifyFailure::Forged);

    // The product id edited inside a real receipt.
    auto bytes = identity::fromBase64Url(text);
    ASSERT_TRUE(bytes);
    (*bytes)[8] ^= 0x01;
    EXPECT_EQ(verifyReceipt(identity::toBase64Url(*bytes), storeKeys.publicKey).failure,
              identity::VerifyFailure::Forged);

    // Another kind of record signed by the same key is not a receipt.
    const std::string token =
        identity::sign(identity::IdentityToken{"p", "u", "n", 0, 10}, storeKeys.secretKey);
    EXPECT_EQ(verifyReceipt(token, storeKeys.publicKey).failure,
              identity::VerifyFailure::Malformed);
    EXPECT_EQ(verifyReceipt("", storeKeys.publicKey).failure, identity::VerifyFailure::Malformed);
    EXPECT_EQ(verifyReceipt("%%%", storeKeys.publicKey).failure,
              identity::VerifyFailure::Malformed);
}

}  // namespace
}  // namespace store
