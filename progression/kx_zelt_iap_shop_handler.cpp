// Crediting store purchases to the account.
#include "progression/kx_zelt_iap_shop_handler.h"

#include "account/kx_data_base.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "progression/kx_shop_data.h"
#include "progression/kx_shop_notification.h"
#include "progression/kx_zelt_iap.h"

// Turns a store purchase into coins on the account: it finds the pack, checks that someone is
// signed in, and sends the receipt with the pack's amount to the database. The answer comes to a
// callback, which records it and, on success, confirms the purchase through the bridge and shows
// the result.
kx_ZeltIAPShopHandler::kx_ZeltIAPShopHandler(kx_ShopData& shop, kx_ZeltIAP& bridge)
    : shop_(shop), bridge_(bridge) {}

void kx_ZeltIAPShopHandler::OnPurchaseResult(const store::Purchase& purchase) {
    const ShopVirtualCoins* pack = shop_.FindPack(purchase.productId);
    if (!pack) {
        // An unknown product is neither credited nor confirmed; only the loading overlay is
        // cleared.
        engine::Log::Warning(
            engine::Format("Can't find product purchase '{0}'", purchase.productId));
        if (hideLoading) hideLoading();
        return;
    }
    if (!kx_DataBase::IsUserLogged()) {
        engine::Log::Warning("The purchase of " + purchase.productId +
                             " waits for a signed-in account; it stays pending at the store.");
        if (hideLoading) hideLoading();
        return;
    }
    const int amount = pack->Amount;
    CoinPurchaseData data{purchase.productId, amount, purchase.receipt};
    // The answer may come after this call has returned, so the callback keeps its own copies of
    // the purchase and amount, and a weak reference that tells whether the handler still exists.
    kx_DataBase::Instance()->SetCoinPurchase(data, [this, alive = std::weak_ptr<bool>(alive_),
                                                    purchase, amount](bool ok) {
        if (alive.expired()) return;
        const LoginUserInfo* user = kx_DataBase::LocalLoggedUser();
        // Refusals are recorded too; the balance is 0 when nobody is signed in any more.
        credits_.push_back(
            {purchase.transactionId, purchase.productId, ok, user ? user->Coins : 0});
        if (ok) {
            ++credited_;
            bridge_.ConfirmPendingPurchase(purchase);
            if (refreshCoins) refreshCoins();
            if (notification) {
                notification->Show(engine::Format(
                    "<b><size=20>PURCHASE COMPLETE</size></b>\n{0} COINS HAS BEEN ADDED TO YOUR "
                    "ACCOUNT.",
                    amount));
                notification->Hide(3.0f);
            }
        } else {
            engine::Log::Error("Couldn't save purchase in DataBase!");
        }
        if (hideLoading) hideLoading();
    });
}
