// The store bridge.
#include "progression/kx_zelt_iap.h"

#include "core/asset_reader.h"
#include "platform/engine/calendar.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "progression/kx_shop_data.h"

// Opens the store from a settings asset and a catalogue file, then carries requests and answers
// between it and the shop. Initialize creates the store and registers the bridge as its listener;
// OnUpdate polls it, and the answers come in through the private callbacks. onInitialized sets the
// flag that BuyProductID needs, so a purchase asked for earlier is refused. A charged purchase
// goes to onPurchaseCompleteEvent, and its receiver must call ConfirmPendingPurchase to finish it.
void kx_ZeltIAP::log(const std::string& line, bool error) const {
    if (error)
        engine::Log::Error(line);
    else if (LogRequests)
        engine::Log::Info(line);
}

void kx_ZeltIAP::Initialize(kx_ShopData& shop) {
    // Once a store exists a second call does nothing. A call that stopped at the catalogue leaves
    // store_ empty, so it can be repeated.
    if (store_) return;
    shop_ = &shop;
    std::string catalogueName = "StoreCatalogue";
    try {
        if (const nlohmann::json* asset = engine::Resources::FindJson("ZeltIAPManager")) {
            const AssetReader r(*asset, "ZeltIAPManager.json");
            r.field("useStoreMetadata", useStoreMetadata);
            r.field("LogRequests", LogRequests);
            r.field("catalogue", catalogueName);
            r.warnUnread();
        }
    } catch (const engine::AssetError& e) {
        // A refused settings asset is not fatal: settings not read by then keep their defaults and
        // the store is still opened.
        engine::Log::Error(e.what());
    }
    engine::World& w = world();
    store::StoreOptions o;
    o.dataDir = w.dataDir();
    o.clockMs = w.service<engine::Calendar>().unixMsSource();
    std::string error;
    auto catalogue = store::loadCatalogue(w.assetsDir() / (catalogueName + ".json"), &error);
    if (!catalogue) {
        log("Zelt IAP Initialization failed. Reason: " + error, true);
        return;
    }
    o.catalogue = std::move(*catalogue);
    store_ = std::make_unique<store::SandboxStore>(std::move(o));
    // The listener is set before initialize, so an answer given during that call would also reach
    // the bridge.
    store_->setListener(this);
    std::vector<std::string> ids;
    for (const ShopVirtualCoins& p : shop.CoinsPacks) ids.push_back(p.ID);
    log("Zelt IAP Manager Initialize Requested");
    store_->initialize(std::move(ids));
}

void kx_ZeltIAP::OnUpdate() {
    if (store_) store_->poll();
}

void kx_ZeltIAP::OnDestroy() {
    // The store is told to forget the bridge before it is released, so it holds no pointer to a
    // listener that is going away.
    if (store_) store_->setListener(nullptr);
    store_.reset();
    kx_Behaviour::OnDestroy();
}

bool kx_ZeltIAP::BuyProductID(const std::string& productId) {
    // OnDestroy releases the store but leaves initialized_ as it was, so both are tested.
    if (!initialized_ || !store_) {
        log("BuyProductID FAIL. Not initialized.", true);
        return false;
    }
    if (!store_->findProduct(productId)) {
        log("BuyProductID: FAIL. Not purchasing product, either is not found or is not "
            "available for purchase",
            true);
        return false;
    }
    log(engine::Format("Purchasing product asynchronously: '{0}'", productId));
    store_->purchase(productId);
    // True only means that the request went to the store; the outcome comes later through one of
    // the two events.
    return true;
}

void kx_ZeltIAP::ConfirmPendingPurchase(const store::Purchase& purchase) {
    if (!store_) return;
    store_->confirmPendingPurchase(purchase.transactionId);
    // The product is looked up just for the log line, which falls back to the id when the store
    // doesn't list it.
    const store::Product* p = store_->findProduct(purchase.productId);
    log("Purchased " + (p ? p->localizedTitle : purchase.productId) + " has been completed!");
}

void kx_ZeltIAP::onInitialized(std::span<const store::Product> products) {
    initialized_ = true;
    // Packs are matched by ID, and those the store doesn't return keep the name and price they
    // had.
    if (useStoreMetadata && shop_)
        for (const store::Product& p : products)
            for (ShopVirtualCoins& pack : shop_->CoinsPacks)
                if (pack.ID == p.id) {
                    pack.Name = p.localizedTitle;
                    pack.priceString = p.localizedPrice;
                }
    log("Zelt IAP Initializated!");
}

void kx_ZeltIAP::onInitializeFailed(store::InitFailureReason reason) {
    log(std::string("Zelt IAP Initialization failed. Reason: ") + store::toString(reason), true);
}

void kx_ZeltIAP::onPurchaseSucceeded(const store::Purchase& purchase) {
    log(engine::Format("ProcessPurchase: Product: '{0}'", purchase.productId));
    if (onPurchaseCompleteEvent) onPurchaseCompleteEvent(purchase);
}

void kx_ZeltIAP::onPurchaseFailed(const std::string& productId, store::PurchaseFailureReason r) {
    log(engine::Format("OnPurchaseFailed: FAIL. Product: '{0}', PurchaseFailureReason: {1}",
                       productId, store::toString(r)),
        true);
    if (onPurchaseFailedEvent) onPurchaseFailedEvent(productId, store::toString(r));
}
