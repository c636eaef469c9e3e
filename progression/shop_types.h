// The shop's records: item kinds, one shop entry, a category, one owned item and the
// purchase line that carries the owned items on the wire and in the account
// ("{type},{id}-" per purchase, e.g. "0,4-2,1-").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/asset_reader.h"
#include "core/kx_gun_info.h"

enum class ShopItemType : int {
    Weapon = 0,
    WeaponCamo = 1,
    PlayerSkin = 2,
    PlayerAccesory = 3,
    None = 99,
};
std::string_view shopItemTypeName(ShopItemType t);

struct kx_PlayerSelectorInfo;

struct kx_ShopItemData {
    std::string Name;
    int Price = 0;
    ShopItemType Type = ShopItemType::Weapon;
    int ID = 0;  // index in the weapon table, or in the player-skin table
    const kx_GunInfo* GunInfo = nullptr;
    const kx_PlayerSelectorInfo* PlayerSkinInfo = nullptr;
};

struct ShopCategoryInfo {
    std::string Name;
    ShopItemType itemType = ShopItemType::None;
    void readFrom(const AssetReader& r);
};

struct kx_ShopPurchase {
    int TypeID = 0;
    int ID = 0;
    friend bool operator==(const kx_ShopPurchase&, const kx_ShopPurchase&) = default;
};

namespace ShopPurchaseLine {
std::string Write(const std::vector<kx_ShopPurchase>& purchases);
// Pieces that are not two integers are skipped with a warning.
std::vector<kx_ShopPurchase> Read(std::string_view line);
}  // namespace ShopPurchaseLine

// The shop part of the signed-in account record.
struct kx_ShopUserData {
    std::string PurchasesSource;
    std::vector<kx_ShopPurchase> ShopPurchases;

    void GetInfo(std::string_view line);
    bool Owns(ShopItemType type, int id) const;
};
