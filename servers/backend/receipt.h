// Store receipts of coin packs: the signed record "KRC1" of platform/identity/RECORDS.md
// (product id, transaction id, purchase time), signed with the store's key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/identity/signed_record.h"

namespace backend {

struct StoreReceipt {
    std::string productId;
    std::string transactionId;
    std::int64_t purchaseTime = 0;
};

std::string signStoreReceipt(const StoreReceipt& receipt, const identity::SecretKey& key);
identity::Verified<StoreReceipt> verifyStoreReceipt(std::string_view text, const identity::PublicKey& key);

}  // namespace backend
