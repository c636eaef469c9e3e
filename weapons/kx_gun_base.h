// The part every first-person weapon shares: its weapon id, its entry of the weapon table,
// the rounds in its magazine and whether it aims or fires.
#pragma once

#include "core/kx_behaviour.h"
#include "core/kx_gun_info.h"

class kx_GunBase : public kx_Behaviour {
  public:
    int GunID = 0;        // index into the weapon table
    int bulletsLeft = 0;  // rounds in the magazine
    bool isAiming = false;
    bool isFiring = false;

    // The world's weapon table entry of GunID. The fire-mode switch writes its Type, so the
    // chosen mode sticks for this weapon id in this world (the table is never saved).
    kx_GunInfo& Info();
    const kx_GunInfo& Info() const;

  protected:
    kx_GunBase() = default;
    // Re-reads the entry (after GunID changed).
    void BindInfo();

  private:
    kx_GunInfo* info_ = nullptr;
    kx_GunInfo blank_;  // answers while no table entry is bound
};
