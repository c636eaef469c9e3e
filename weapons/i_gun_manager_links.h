// What the gun manager reaches in the scene beyond the player and the match: the
// floor-weapon manager that drops and announces thrown weapons, and the class manager that
// picks the loadout. Each is found among the scene's components; the absent form does
// nothing (no drop, the default loadout).
#pragma once

#include <array>

#include "platform/engine/math.h"

class kx_Gun;

class IGunPickUpManager {
  public:
    virtual ~IGunPickUpManager() = default;
    // Drops a weapon at `point`; info is [spare magazines, rounds in the magazine].
    virtual void ThrowGun(int gunID, engine::Vector3 point, std::array<int, 2> info,
                          bool autoDestroy) = 0;
};

class IClassLoadoutSource {
  public:
    virtual ~IClassLoadoutSource() = default;
    // The selected class's four weapon ids (slots 0..3); false when none is chosen.
    virtual bool SelectedLoadout(std::array<int, 4>& ids) const = 0;
};
