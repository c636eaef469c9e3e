// Names of the store's failure reasons, as the game logs them.
#include "platform/store/store_types.h"

#include <array>
#include <utility>

namespace store {
namespace {

// Translates the failure reasons to and from their names. Each enum has one table, which
// toString() and the FromString functions both scan from the front, so a printed name parses back
// to the same value. A value without a row prints as "Unknown", which itself parses to nothing.
constexpr std::array kInitNames{
    std::pair{InitFailureReason::StoreUnavailable, "StoreUnavailable"},
    std::pair{InitFailureReason::NoProductsAvailable, "NoProductsAvailable"},
};

constexpr std::array kPurchaseNames{
    std::pair{PurchaseFailureReason::StoreNotReady, "StoreNotReady"},
    std::pair{PurchaseFailureReason::ProductUnknown, "ProductUnknown"},
    std::pair{PurchaseFailureReason::PaymentDeclined, "PaymentDeclined"},
    std::pair{PurchaseFailureReason::UserCancelled, "UserCancelled"},
    std::pair{PurchaseFailureReason::PurchaseInProgress, "PurchaseInProgress"},
    std::pair{PurchaseFailureReason::StoreError, "StoreError"},
};

template <class Table, class E>
const char* nameIn(const Table& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return "Unknown";
}

// E comes first because it appears only in the return type and callers must spell it out, while
// Table is deduced. The comparison is on exact text, so "storeerror" finds nothing.
template <class E, class Table>
std::optional<E> valueIn(const Table& table, std::string_view name) {
    for (const auto& [v, n] : table)
        if (name == n) return v;
    return std::nullopt;
}

}  // namespace

const char* toString(InitFailureReason reason) { return nameIn(kInitNames, reason); }
const char* toString(PurchaseFailureReason reason) { return nameIn(kPurchaseNames, reason); }

std::optional<PurchaseFailureReason> purchaseFailureFromString(std::string_view name) {
    return valueIn<PurchaseFailureReason>(kPurchaseNames, name);
}

std::optional<InitFailureReason> initFailureFromString(std::string_view name) {
    return valueIn<InitFailureReason>(kInitNames, name);
}

}  // namespace store
