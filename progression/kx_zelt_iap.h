// kx_ZeltIAP: the bridge between the shop and the device's app store. It opens the store
// with every coin pack as a consumable, copies the store's titles and prices into the
// packs, starts purchases, and hands each purchase (with its transaction id and receipt)
// to whoever credits it; a purchase stays pending at the store, by its transaction id,
// until that exact purchase is confirmed. The store answers on this World's loop: the
// bridge polls it every frame and gives it the World's clock, so scripted slow answers
// replay alike. Settings come from the asset "ZeltIAPManager".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/kx_behaviour.h"
#include "platform/store/sandbox_store.h"

class kx_ShopData;

class kx_ZeltIAP : public kx_Behaviour, private store::StoreListener {
  public:
    bool useStoreMetadata = true;
    bool LogRequests = false;

    // The purchase results: a charged purchase (delivered again after a restart until
    // confirmed) and a failed, cancelled or unavailable one.
    std::function<void(const store::Purchase&)> onPurchaseCompleteEvent;
    std::function<void(const std::string& productId, const std::string& reason)>
        onPurchaseFailedEvent;

    // Reads "ZeltIAPManager" and opens the store on the World's data folder with the
    // catalogue file the asset names. Without a world data folder, the store is not opened.
    void Initialize(kx_ShopData& shop);
    bool isInitialized() const { return initialized_; }
    bool BuyProductID(const std::string& productId);
    // Confirms exactly that purchase to the store.
    void ConfirmPendingPurchase(const store::Purchase& purchase);
    store::SandboxStore* Store() const { return store_.get(); }
    // For tests and korvo-sim: the store's scripted answers.
    store::StoreScript* Script() const { return store_ ? &store_->script() : nullptr; }

    void OnUpdate() override;

  protected:
    void OnDestroy() override;

  private:
    void onInitialized(std::span<const store::Product> products) override;
    void onInitializeFailed(store::InitFailureReason reason) override;
    void onPurchaseSucceeded(const store::Purchase& purchase) override;
    void onPurchaseFailed(const std::string& productId, store::PurchaseFailureReason r) override;
    void log(const std::string& line, bool error = false) const;

    std::unique_ptr<store::SandboxStore> store_;
    kx_ShopData* shop_ = nullptr;
    bool initialized_ = false;
};
