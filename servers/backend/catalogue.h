// The server's own prices: weapons and player skins from the authored assets, coin packs
// from the shop settings. Clients' prices are never trusted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace backend {

// Shop item types as the purchase line numbers them.
enum class ShopItemType : int { Weapon = 0, WeaponCamo = 1, PlayerSkin = 2, PlayerAccesory = 3 };

class ShopCatalogue {
  public:
    // Reads "AllWeapons[].Price" from the game data, "AllPlayers[].Price" from the player
    // selector and "CoinsPacks[].ID/Amount" from the shop data. A missing file leaves its
    // table empty (and says so in `warnings`).
    static ShopCatalogue load(const std::string& gameDataFile,
                              const std::string& playerSelectorFile,
                              const std::string& shopDataFile,
                              std::vector<std::string>* warnings = nullptr);

    // Price of (type, index); nullopt for items the shop does not sell.
    std::optional<std::int64_t> price(int type, std::int64_t id) const;
    // Coins granted by a store product; nullopt for unknown products.
    std::optional<std::int64_t> coinPack(const std::string& productId) const;

    std::vector<std::int64_t> weaponPrices;
    std::vector<std::int64_t> skinPrices;
    std::map<std::string, std::int64_t> coinPacks;
};

}  // namespace backend
