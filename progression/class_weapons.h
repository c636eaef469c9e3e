// What the class customisation offers: the weapon families a slot admits
// (ClassAllowedWeaponsType), one offered weapon (WeaponItemData) and one class's list of
// them (ClassWeapons), kept in step with the weapon table by UpdateList.
#pragma once

#include <string>
#include <vector>

#include "core/asset_reader.h"
#include "core/enums.h"
#include "core/kx_gun_info.h"

namespace Korvo::Addon::ClassCustomization {

struct ClassAllowedWeaponsType {
    bool AllowMachineGuns = true;  // Machinegun and Burst
    bool AllowPistols = true;
    bool AllowShotguns = true;
    bool AllowSnipers = true;
    bool AllowKnifes = true;
    bool AllowGrenades = true;
    bool AllowLaunchers = true;

    bool Allows(GunType type) const;
    void readFrom(const AssetReader& r);
};

struct WeaponItemData {
    std::string Name;
    int GunID = 0;
    bool isEnabled = true;
    // The weapon record of GunID (the table's first weapon for an id outside it).
    const kx_GunInfo& Info() const;

    void readFrom(const AssetReader& r) {
        r.field("Name", Name);
        r.field("GunID", GunID);
        r.field("isEnabled", isEnabled);
    }
};

struct ClassWeapons {
    std::vector<WeaponItemData> AllWeapons;

    // Adds every weapon of the table missing from the list (by name), corrects the ids of
    // those present, and removes entries whose name is no longer in the table.
    void UpdateList(const std::vector<kx_GunInfo>& table);
    const WeaponItemData* Find(int gunID) const;

    void readFrom(const AssetReader& r) { r.field("AllWeapons", AllWeapons); }
};

}  // namespace Korvo::Addon::ClassCustomization
