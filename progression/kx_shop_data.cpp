// The shop's settings asset.
#include "progression/kx_shop_data.h"

#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "progression/settings_asset.h"

namespace {
// Turns the shop's settings JSON into typed values and gives access to the current World's copy.
// Instance hands the World's slot, the asset name and FromJson to the loader. Reading fills the
// shop settings first and then compares the packs with one another, since a duplicate id shows
// only once the whole list is there.
constexpr std::string_view kAssetName = "ShopData";
engine::WorldLocal<progression::AssetSlot<kx_ShopData>> g_shop;
}  // namespace

void ShopVirtualCoins::readFrom(const AssetReader& r) {
    r.field("Name", Name);
    r.field("ID", ID);
    r.field("Amount", Amount);
    r.field("Price", Price);
    r.field("priceString", priceString);
    // The id is checked before the amount because the amount's message names the pack by its id.
    if (ID.empty()) r.fail(r.path() + "/ID", "the coin pack \"" + Name + "\" has no product id");
    if (Amount <= 0)
        r.fail(r.path() + "/Amount", "the coin pack " + ID + " grants " + std::to_string(Amount) +
                                         " coins; it must grant at least 1");
}

void kx_ShopData::readFrom(const AssetReader& r) {
    // ShopPayment is looked up by hand below instead of through field(), so it is marked as read
    // here.
    r.markRead("ShopPayment");
    // A missing or null value leaves the default, ZeltIAP.
    if (auto it = r.node().find("ShopPayment"); it != r.node().end() && !it->is_null()) {
        // The order must match the values of ShopPaymentTypes, because the index is cast to the
        // enum: "Steam" and 2 both select Steam.
        const char* names[] = {"Paypal", "ZeltIAP", "Steam", "Other"};
        bool found = false;
        for (int i = 0; i < 4; ++i)
            if ((it->is_string() && *it == names[i]) || (it->is_number_integer() && *it == i)) {
                ShopPayment = static_cast<ShopPaymentTypes>(i);
                found = true;
            }
        if (!found) r.fail("/ShopPayment", "unknown payment " + AssetReader::describe(*it));
    }
    r.field("CoinsPacks", CoinsPacks);
    r.field("categorys", categorys);
    r.field("PricePrefix", PricePrefix);
    r.field("ShowFreeItems", ShowFreeItems);
    r.field("randomizeItemsInShop", randomizeItemsInShop);
    // Compares each pack with the earlier ones only, so a pair is met once: if packs 0 and 2 share
    // an id, the error is placed on 2 and names 0.
    for (std::size_t i = 0; i < CoinsPacks.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (CoinsPacks[i].ID == CoinsPacks[j].ID)
                r.fail("/CoinsPacks/" + std::to_string(i) + "/ID",
                       "the product id " + CoinsPacks[i].ID + " is already the id of pack " +
                           std::to_string(j));
}

kx_ShopData kx_ShopData::FromJson(const nlohmann::json& asset, const std::string& file) {
    return progression::ReadAsset<kx_ShopData>(asset, file);
}

kx_ShopData* kx_ShopData::Instance() {
    return progression::LoadAsset(*g_shop, kAssetName, FromJson);
}

// The result points into CoinsPacks, so it holds only while that vector is unchanged; an unknown
// id gives null.
const ShopVirtualCoins* kx_ShopData::FindPack(const std::string& productId) const {
    for (const ShopVirtualCoins& p : CoinsPacks)
        if (p.ID == productId) return &p;
    return nullptr;
}
