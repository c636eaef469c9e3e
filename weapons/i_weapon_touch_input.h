// The on-screen fire and aim controls as the local player's weapon reads them on touch
// devices. Whoever assembles a touch scene puts one component implementing it in the
// scene; without one, the touch fire and aim read as not pressed.
#pragma once

class IWeaponTouchInput {
  public:
    virtual ~IWeaponTouchInput() = default;
    // The fire button is held (automatic weapons fire while it is).
    virtual bool FireHeld() const = 0;
    // The aim toggle is on.
    virtual bool Aiming() const = 0;
};
