// kx_ZeltIAPShopHandler: credits a coin pack bought in the app store to the signed-in
// account. The receipt goes to the backend with the pack's amount; only when the backend
// has credited it is that same purchase (by transaction id) confirmed to the store.
// Without a signed-in account nothing is sent and the purchase stays pending, to be
// delivered again by the store.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/store_types.h"

class kx_ShopData;
class kx_ZeltIAP;
class kx_ShopNotification;

class kx_ZeltIAPShopHandler {
  public:
    kx_ZeltIAPShopHandler(kx_ShopData& shop, kx_ZeltIAP& bridge);

    // Refreshes the coins shown in the lobby; hides the loading overlay.
    std::function<void()> refreshCoins;
    std::function<void()> hideLoading;
    kx_ShopNotification* notification = nullptr;

    // One answer of the backend to a receipt.
    struct Credit {
        std::string transactionId, productId;
        bool ok = false;
        int balance = 0;  // the account's coins after the answer
    };

    void OnPurchaseResult(const store::Purchase& purchase);
    int credited() const { return credited_; }
    const std::vector<Credit>& credits() const { return credits_; }

  private:
    kx_ShopData& shop_;
    kx_ZeltIAP& bridge_;
    int credited_ = 0;
    std::vector<Credit> credits_;
    // Answers that arrive after the handler is gone are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
