// kx_ShopData: the shop's settings (asset "ShopData"): how coins are paid for, the coin
// packs sold in the app store, the categories, the price prefix and the listing switches.
// The backend reads the same coin packs, so a pack without a product id, with an amount
// of 0 or less, or with the product id of another pack is refused at load.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/asset_reader.h"
#include "progression/shop_types.h"

enum class ShopPaymentTypes : int { Paypal = 0, ZeltIAP = 1, Steam = 2, Other = 3 };

struct ShopVirtualCoins {
    std::string Name;
    std::string ID;  // the store's product id
    int Amount = 0;
    float Price = 0.0f;
    std::string priceString;
    void readFrom(const AssetReader& r);
};

class kx_ShopData {
  public:
    ShopPaymentTypes ShopPayment = ShopPaymentTypes::ZeltIAP;
    std::vector<ShopVirtualCoins> CoinsPacks;
    std::vector<ShopCategoryInfo> categorys;
    std::string PricePrefix = "$";
    bool ShowFreeItems = true;
    bool randomizeItemsInShop = true;

    static kx_ShopData* Instance();
    static kx_ShopData FromJson(const nlohmann::json& asset, const std::string& file);
    const ShopVirtualCoins* FindPack(const std::string& productId) const;
    void readFrom(const AssetReader& r);
};
