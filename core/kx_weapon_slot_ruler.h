// Which loadout slot a weapon family may go to: 0 primary, 1 secondary, 2 lethal, any
// other slot the perks.
#pragma once

#include <algorithm>
#include <vector>

#include "core/asset_reader.h"
#include "core/enums.h"

// Answers whether a weapon type is allowed in a loadout slot, using four lists read from an asset.
// The slot number picks one list and a linear search looks for the type in it. An empty list
// therefore refuses every type.
struct kx_WeaponSlotRuler {
    std::vector<GunType> primarySlots;
    std::vector<GunType> secondarySlots;
    std::vector<GunType> perksSlots;
    std::vector<GunType> letalSlots;

    bool CanBeOnSlot(GunType gunType, int slotID) const {
        switch (slotID) {
            case 0:
                return TypeInList(gunType, primarySlots);
            case 1:
                return TypeInList(gunType, secondarySlots);
            case 2:
                return TypeInList(gunType, letalSlots);
            // Catches negative numbers as well: both 3 and -1 are checked against the perks.
            default:
                return TypeInList(gunType, perksSlots);
        }
    }
    static bool TypeInList(GunType gunType, const std::vector<GunType>& list) {
        return std::find(list.begin(), list.end(), gunType) != list.end();
    }

    void readFrom(const AssetReader& r) {
        // These strings name the asset's fields, so renaming a member must not change them.
        r.field("primarySlots", primarySlots);
        r.field("secondarySlots", secondarySlots);
        r.field("perksSlots", perksSlots);
        r.field("letalSlots", letalSlots);
    }
};
