// Receipt layout (kind tag "KRC1"), sealed like every other signed record.
#include "platform/store/receipt.h"

namespace store {
namespace {
// Packs a purchase into a sealed record and reads it back. signReceipt writes the tag, product id,
// transaction id and time; verifyReceipt opens the seal first and then reads the fields in that
// same order, so the two must change together.
constexpr std::string_view kReceiptTag = "KRC1";
}

std::string signReceipt(const Receipt& receipt, const identity::SecretKey& storeSecretKey) {
    identity::RecordWriter w(kReceiptTag);
    w.putString(receipt.productId).putString(receipt.transactionId).putI64(receipt.purchaseTime);
    return identity::sealRecord(w.bytes(), storeSecretKey);
}

identity::Verified<Receipt> verifyReceipt(std::string_view receipt,
                                          const identity::PublicKey& storePublicKey) {
    identity::Verified<Receipt> result;
    auto payload = identity::openRecord(receipt, storePublicKey, result.failure);
    if (!payload) return result;
    identity::RecordReader r(*payload);
    r.expectTag(kReceiptTag);
    result.record.productId = r.getString();
    result.record.transactionId = r.getString();
    result.record.purchaseTime = r.getI64();
    // Leftover bytes or an empty id make the receipt malformed. The result is reset first so that
    // no half-read fields reach the caller.
    if (!r.atEnd() || result.record.productId.empty() || result.record.transactionId.empty()) {
        result = {};
        result.failure = identity::VerifyFailure::Malformed;
    }
    return result;
}

}  // namespace store
