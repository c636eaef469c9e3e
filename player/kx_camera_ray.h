// The local player's camera ray: while a look-to-take weapon pickup has registered, it looks
// ahead from the player camera and tells the pickup when the player starts or stops looking
// at it; melee reaches this much further than a weapon's range.
#pragma once

#include <cstdint>
#include <vector>

#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"

class kx_GunPickUp;

class kx_CameraRay : public kx_Behaviour {
  public:
    float Distance = 3.0f;       // how far a pickup can be looked at from
    float ExtraDistance = 0.5f;  // added to a melee weapon's range

    // A pickup in Raycast mode starts (true) or stops (false) being checked.
    void SetActiver(bool active, std::uint8_t id, kx_GunPickUp* pickup = nullptr);
    bool isChecking() const { return !checking_.empty(); }
    void OnUpdate() override;

  private:
    struct Checked {
        std::uint8_t id;
        engine::Handle<kx_GunPickUp> pickup;
    };
    std::vector<Checked> checking_;
    engine::Handle<kx_GunPickUp> focused_;
};
