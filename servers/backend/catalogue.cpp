// Loading the price tables from the JSON assets.
#include "servers/backend/catalogue.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace backend {
namespace {

// Builds the shop's price tables once from three JSON files and then answers lookups from memory.
// Loading passes each file through one tolerant reader: a file that can't be opened or isn't a
// JSON object adds a warning, if a list was given, and leaves its table empty, while an empty file
// name is skipped without one. Weapons and skins are looked up by position, coin packs by product
// id, so their entries are treated differently when malformed.
std::optional<nlohmann::json> readJson(const std::string& file,
                                       std::vector<std::string>* warnings) {
    if (file.empty()) return std::nullopt;
    std::ifstream in(file);
    if (!in) {
        if (warnings) warnings->push_back("shop table not found: " + file);
        return std::nullopt;
    }
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (warnings) warnings->push_back("shop table is not a JSON object: " + file);
        return std::nullopt;
    }
    return j;
}

// The position in the result is the item's id, so a bad entry still takes its place with price 0
// instead of shifting the ones after it: prices 100, "x", -5, 40 become 100, 0, 0, 40.
std::vector<std::int64_t> prices(const nlohmann::json& j, const char* list) {
    std::vector<std::int64_t> out;
    if (!j.contains(list) || !j[list].is_array()) return out;
    for (const auto& item : j[list]) {
        std::int64_t p = item.is_object() && item.contains("Price") && item["Price"].is_number()
                             ? item["Price"].get<std::int64_t>()
                             : 0;
        out.push_back(p < 0 ? 0 : p);
    }
    return out;
}

}  // namespace

ShopCatalogue ShopCatalogue::load(const std::string& gameDataFile,
                                  const std::string& playerSelectorFile,
                                  const std::string& shopDataFile,
                                  std::vector<std::string>* warnings) {
    ShopCatalogue c;
    if (auto j = readJson(gameDataFile, warnings)) c.weaponPrices = prices(*j, "AllWeapons");
    if (auto j = readJson(playerSelectorFile, warnings)) c.skinPrices = prices(*j, "AllPlayers");
    if (auto j = readJson(shopDataFile, warnings);
        j && j->contains("CoinsPacks") && (*j)["CoinsPacks"].is_array()) {
        for (const auto& pack : (*j)["CoinsPacks"]) {
            // A malformed pack can be skipped outright, since packs are found by ID and not by
            // position. If an ID is repeated, the later pack replaces the earlier amount.
            if (!pack.is_object() || !pack.contains("ID") || !pack["ID"].is_string() ||
                !pack.contains("Amount") || !pack["Amount"].is_number_integer()) {
                continue;
            }
            c.coinPacks[pack["ID"].get<std::string>()] = pack["Amount"].get<std::int64_t>();
        }
    }
    return c;
}

std::optional<std::int64_t> ShopCatalogue::price(int type, std::int64_t id) const {
    const std::vector<std::int64_t>* table = nullptr;
    if (type == static_cast<int>(ShopItemType::Weapon)) table = &weaponPrices;
    if (type == static_cast<int>(ShopItemType::PlayerSkin)) table = &skinPrices;
    // Types without a table, such as WeaponCamo, leave the pointer null and end here. With 3
    // prices loaded, ids 0 to 2 are sold and 3 is not.
    if (!table || id < 0 || id >= static_cast<std::int64_t>(table->size())) return std::nullopt;
    return (*table)[static_cast<std::size_t>(id)];
}

std::optional<std::int64_t> ShopCatalogue::coinPack(const std::string& productId) const {
    auto it = coinPacks.find(productId);
    if (it == coinPacks.end()) return std::nullopt;
    return it->second;
}

}  // namespace backend
