// The gold packs of the machine's shop.
#pragma once

#include <array>
#include <string>

namespace Korvo::Slots {

struct ShopItemDef {
    std::string name;
    int coin = 0;
    int bonus = 0;  // percent
    int total = 0;
    std::string price;  // the label shown; nothing is charged
};

inline const std::array<ShopItemDef, 6>& shopItems() {
    static const std::array<ShopItemDef, 6> items{{
        {"shopitem0", 300000, 30, 390000, "99.99$"},
        {"shopitem0", 120000, 20, 144000, "49.99$"},
        {"shopitem0", 30000, 15, 34500, "19.99$"},
        {"shopitem0", 12000, 10, 13200, "9.99$"},
        {"shopitem0", 5000, 5, 5250, "4.99$"},
        {"shopitem0", 1500, 2, 1530, "1.99$"},
    }};
    return items;
}

}  // namespace Korvo::Slots
