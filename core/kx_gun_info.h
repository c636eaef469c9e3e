// One weapon of the weapon table. A weapon's id everywhere (on the wire, in stored
// loadouts) is its index in the table.
#pragma once

#include <string>

#include "core/asset_reader.h"
#include "core/enums.h"

struct kx_GunInfo {
    std::string Name;
    GunType Type = GunType::Machinegun;
    int Damage = 0;
    float FireRate = 0.1f;    // seconds between shots
    float ReloadTime = 2.5f;  // seconds
    int Range = 0;
    int Accuracy = 0;
    float Weight = 0.0f;  // movement penalty
    int Price = 0;        // coins
    int LevelUnlock = 0;
    std::string PickUpPrefab;  // template name of the pickup dropped with it
    std::string GunIcon;       // image name

    void readFrom(const AssetReader& r) {
        r.field("Name", Name);
        r.field("Type", Type);
        r.field("Damage", Damage);
        r.field("FireRate", FireRate);
        r.field("ReloadTime", ReloadTime);
        r.field("Range", Range);
        r.field("Accuracy", Accuracy);
        r.field("Weight", Weight);
        r.field("Price", Price);
        r.field("LevelUnlock", LevelUnlock);
        r.field("PickUpPrefab", PickUpPrefab);
        r.field("GunIcon", GunIcon);
    }
};
