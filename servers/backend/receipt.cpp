// Layout of store receipts (kind tag "KRC1").
#include "servers/backend/receipt.h"

namespace backend {
namespace {
// Seals a store receipt into signed text and reads it back. Signing writes the tag, product id,
// transaction id and purchase time, and verification must read them in that same order. Callers
// check failure before they use the record, since a refused receipt may leave fields filled in.
constexpr std::string_view kReceiptTag = "KRC1";
}

std::string signStoreReceipt(const StoreReceipt& receipt, const identity::SecretKey& key) {
    identity::RecordWriter w(kReceiptTag);
    w.putString(receipt.productId).putString(receipt.transactionId).putI64(receipt.purchaseTime);
    return identity::sealRecord(w.bytes(), key);
}

identity::Verified<StoreReceipt> verifyStoreReceipt(std::string_view text, const identity::PublicKey& key) {
    identity::Verified<StoreReceipt> out;
    auto payload = identity::openRecord(text, key, out.failure);
    if (!payload) return out;
    identity::RecordReader reader(*payload);
    // Keeps another kind of record sealed with the same key from passing as a receipt.
    if (!reader.expectTag(kReceiptTag)) {
        out.failure = identity::VerifyFailure::Malformed;
        return out;
    }
    out.record.productId = reader.getString();
    out.record.transactionId = reader.getString();
    out.record.purchaseTime = reader.getI64();
    // Leftover bytes or an empty transaction id make the receipt malformed.
    if (!reader.atEnd() || out.record.transactionId.empty()) {
        out.failure = identity::VerifyFailure::Malformed;
        return out;
    }
    out.failure = identity::VerifyFailure::None;
    return out;
}

}  // namespace backend
