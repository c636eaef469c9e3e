// The customisation's weapon lists and slot rules.
#include "progression/class_weapons.h"

#include <algorithm>

#include "core/kx_game_data.h"

namespace Korvo::Addon::ClassCustomization {

// Decides which weapons a slot admits and keeps a class's weapon list in step with the weapon
// table. A GunID is a position in that table and shifts when the table changes, so UpdateList
// matches by name and rewrites the ids; Find and Info then work by id alone. Gun types without a
// case in Allows are refused.
bool ClassAllowedWeaponsType::Allows(GunType type) const {
    switch (type) {
        case GunType::Machinegun:
        case GunType::Burst:
            return AllowMachineGuns;
        case GunType::Pistol:
            return AllowPistols;
        case GunType::Shotgun:
            return AllowShotguns;
        case GunType::Sniper:
            return AllowSnipers;
        case GunType::Knife:
            return AllowKnifes;
        case GunType::Grenade:
            return AllowGrenades;
        case GunType::Launcher:
            return AllowLaunchers;
        default:
            return false;
    }
}

void ClassAllowedWeaponsType::readFrom(const AssetReader& r) {
    r.field("AllowMachineGuns", AllowMachineGuns);
    r.field("AllowPistols", AllowPistols);
    r.field("AllowShotguns", AllowShotguns);
    r.field("AllowSnipers", AllowSnipers);
    r.field("AllowKnifes", AllowKnifes);
    r.field("AllowGrenades", AllowGrenades);
    r.field("AllowLaunchers", AllowLaunchers);
}

const kx_GunInfo& WeaponItemData::Info() const {
    // Static because a reference to it is returned and must outlive the call.
    static const kx_GunInfo none{};  // a constant, not game state
    const kx_GameData* data = kx_GameData::Instance();
    return data && !data->AllWeapons.empty() ? data->GetWeapon(GunID) : none;
}

void ClassWeapons::UpdateList(const std::vector<kx_GunInfo>& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto it = std::find_if(AllWeapons.begin(), AllWeapons.end(),
                               [&](const WeaponItemData& w) { return w.Name == table[i].Name; });
        // A new weapon joins at the end, enabled; a known one keeps its place and its isEnabled
        // flag. If a weapon moves from index 4 to 6, just its GunID changes.
        if (it == AllWeapons.end())
            AllWeapons.push_back({table[i].Name, static_cast<int>(i), true});
        else
            it->GunID = static_cast<int>(i);
    }
    std::erase_if(AllWeapons, [&](const WeaponItemData& w) {
        return std::none_of(table.begin(), table.end(),
                            [&](const kx_GunInfo& g) { return g.Name == w.Name; });
    });
}

// The pointer leads into AllWeapons, so an UpdateList that adds or removes entries can invalidate
// it.
const WeaponItemData* ClassWeapons::Find(int gunID) const {
    for (const WeaponItemData& w : AllWeapons)
        if (w.GunID == gunID) return &w;
    return nullptr;
}

}  // namespace Korvo::Addon::ClassCustomization
