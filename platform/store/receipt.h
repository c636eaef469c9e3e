// Store receipts: the signed proof of one purchase that the account backend checks before
// it credits a coin pack (it also refuses a transaction id it has credited before).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/identity/signed_record.h"

namespace store {

struct Receipt {
    std::string productId;
    std::string transactionId;      // unique per purchase; the backend's replay key
    std::int64_t purchaseTime = 0;  // Unix seconds
};

std::string signReceipt(const Receipt& receipt, const identity::SecretKey& storeSecretKey);

// Checks the store's signature. Receipts do not expire; replay is the backend's check.
identity::Verified<Receipt> verifyReceipt(std::string_view receipt,
                                          const identity::PublicKey& storePublicKey);

}  // namespace store
