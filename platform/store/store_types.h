// What the game sees of the app store: products, purchases, failure reasons and the
// listener through which every answer arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace store {

// One consumable product as the store presents it.
struct Product {
    std::string id;
    std::string localizedTitle;
    std::string localizedPrice;  // already formatted for the player, e.g. "$0.99"
};

// A purchase the store has charged; pending until the game confirms it.
struct Purchase {
    std::string productId;
    std::string transactionId;
    std::int64_t purchaseTime = 0;  // Unix seconds
    std::string receipt;            // signed receipt text for the account backend
};

enum class InitFailureReason : std::uint8_t { StoreUnavailable, NoProductsAvailable };

enum class PurchaseFailureReason : std::uint8_t {
    StoreNotReady,   // initialise first
    ProductUnknown,  // not in the store's catalogue
    PaymentDeclined,
    UserCancelled,
    PurchaseInProgress,  // one purchase at a time
    StoreError,
};

// The names the game logs ("PaymentDeclined" ...).
const char* toString(InitFailureReason reason);
const char* toString(PurchaseFailureReason reason);
std::optional<PurchaseFailureReason> purchaseFailureFromString(std::string_view name);
std::optional<InitFailureReason> initFailureFromString(std::string_view name);

// Called only from the store's poll(), on the caller's main loop.
class StoreListener {
  public:
    virtual ~StoreListener() = default;
    virtual void onInitialized(std::span<const Product> products) = 0;
    virtual void onInitializeFailed(InitFailureReason reason) = 0;
    // A new purchase, or one still unconfirmed from before, delivered again after initialise.
    virtual void onPurchaseSucceeded(const Purchase& purchase) = 0;
    virtual void onPurchaseFailed(const std::string& productId, PurchaseFailureReason reason) = 0;
};

}  // namespace store
