// What the gun manager reaches in the scene beyond the player and the match: where dropped
// weapons go, and the class manager that picks the loadout. A scene component implementing
// IGunPickUpManager takes the drops in place of the map's floor-weapon manager (a stand-in,
// or a mode with drops of its own); no class source means the default loadout.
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
