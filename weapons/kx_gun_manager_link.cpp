// The player's calls into the gun manager.
#include "weapons/kx_gun_manager_link.h"

#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"

// Forwards the player's calls to the gun manager; with no manager set, queries give -1, false or
// null and commands do nothing.
int kx_GunManagerLink::GetCurrentGunID() const { return manager ? manager->GetCurrentGunID() : -1; }

bool kx_GunManagerLink::HasWeapon(int gunID) const {
    if (!manager) return false;
    // Searches the four slots and not AllGuns, which also lists models the player does not have
    // equipped.
    for (const auto& gun : manager->PlayerEquip)
        if (gun && gun->GunID == gunID) return true;
    return false;
}

void kx_GunManagerLink::ThrwoCurrent(bool autoDestroy, engine::Vector3 point) {
    if (manager) manager->ThrwoCurrent(autoDestroy, point);
}

void kx_GunManagerLink::ChangeToInstant(int gunID) {
    if (manager) manager->ChangeToInstant(gunID);
}

void kx_GunManagerLink::SetGunRace(bool isGunRace) {
    if (manager) manager->isGunRace = isGunRace;
}

engine::Animator* kx_GunManagerLink::HeadAnimator() {
    return manager ? manager->HeadAnimator.get() : nullptr;
}

engine::Transform* kx_GunManagerLink::WeaponRoot() {
    return manager ? &manager->transform() : nullptr;
}
