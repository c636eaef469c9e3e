// The templates of the level items made during a match: a floor weapon for each weapon of
// the table ("WeaponPickup<id>", the weapon table's PickUpPrefab), the supply drop's beacon
// and package, and the kits a drop brings (a medical kit and an ammunition box).
#pragma once

#include <string>
#include <string_view>

namespace game {

inline constexpr std::string_view kMedicalKitDrop = "MedicalKitDrop";
inline constexpr std::string_view kAmmoDrop = "AmmoDrop";

std::string WeaponPickupTemplate(int gunID);

// Registers them (once per process); weapon pickups for ids 0 .. weaponCount - 1.
void RegisterLevelItemTemplates(int weaponCount);

}  // namespace game
