// The purchase line and the item kinds' names.
#include "progression/shop_types.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/engine/log.h"

// Converts the shop's records to and from text: item kinds to names, a category from its asset,
// and owned items to and from the purchase line. Write and Read are a pair that must agree on the
// separators. GetInfo fills the account's list through Read, and Owns searches that list.
std::string_view shopItemTypeName(ShopItemType t) {
    switch (t) {
        case ShopItemType::Weapon:
            return "Weapon";
        case ShopItemType::WeaponCamo:
            return "WeaponCamo";
        case ShopItemType::PlayerSkin:
            return "PlayerSkin";
        case ShopItemType::PlayerAccesory:
            return "PlayerAccesory";
        case ShopItemType::None:
            return "None";
    }
    // Reached only by a number outside the enum, such as 7 cast to the type; the name is then
    // empty.
    return {};
}

void ShopCategoryInfo::readFrom(const AssetReader& r) {
    r.field("Name", Name);
    // The key is read by hand below, so it is marked here to keep warnUnread from reporting it.
    r.markRead("itemType");
    auto it = r.node().find("itemType");
    // A missing or null kind is allowed and leaves itemType unchanged.
    if (it == r.node().end() || it->is_null()) return;
    // The kind may be given by name or by number: "WeaponCamo" and 1 mean the same, while 4
    // matches nothing and fails.
    for (ShopItemType t : {ShopItemType::Weapon, ShopItemType::WeaponCamo, ShopItemType::PlayerSkin,
                           ShopItemType::PlayerAccesory, ShopItemType::None})
        if ((it->is_string() && *it == shopItemTypeName(t)) ||
            (it->is_number_integer() && it->get<int>() == static_cast<int>(t))) {
            itemType = t;
            return;
        }
    r.fail(r.path() + "/itemType", "unknown item type " + AssetReader::describe(*it));
}

namespace {
std::optional<int> parseInt(std::string_view s) {
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be one number that fits an int, so "4x", " 4" and an empty text are
    // refused.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}
}  // namespace

// The dash ends a purchase and would also be a minus sign, so only non-negative numbers survive a
// round trip through Read.
std::string ShopPurchaseLine::Write(const std::vector<kx_ShopPurchase>& purchases) {
    std::string out;
    for (const kx_ShopPurchase& p : purchases)
        out += std::to_string(p.TypeID) + "," + std::to_string(p.ID) + "-";
    return out;
}

std::vector<kx_ShopPurchase> ShopPurchaseLine::Read(std::string_view line) {
    std::vector<kx_ShopPurchase> out;
    std::size_t start = 0;
    // For "0,4-2,1-" the pieces are "0,4" from 0 and "2,1" from 4; then start is 8, the line's
    // length, the last piece is empty and the loop ends.
    while (start <= line.size()) {
        const std::size_t dash = line.find('-', start);
        const std::string_view piece =
            line.substr(start, dash == std::string_view::npos ? dash : dash - start);
        if (!piece.empty()) {
            const std::size_t comma = piece.find(',');
            std::optional<int> type, id;
            if (comma != std::string_view::npos) {
                type = parseInt(piece.substr(0, comma));
                id = parseInt(piece.substr(comma + 1));
            }
            if (type && id)
                out.push_back({*type, *id});
            else
                engine::Log::Warning("Skipped the purchase \"" + std::string(piece) +
                                     "\": it is not two integers.");
        }
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    return out;
}

void kx_ShopUserData::GetInfo(std::string_view line) {
    PurchasesSource = std::string(line);
    ShopPurchases = ShopPurchaseLine::Read(line);
}

bool kx_ShopUserData::Owns(ShopItemType type, int id) const {
    const kx_ShopPurchase wanted{static_cast<int>(type), id};
    return std::find(ShopPurchases.begin(), ShopPurchases.end(), wanted) != ShopPurchases.end();
}
