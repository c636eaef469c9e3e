// The on-screen controls as the local player's controller reads them on touch devices:
// the movement joystick and the look pad. Whoever assembles a touch scene puts one
// component implementing it in the scene (game/ adapts the touch controls to it); without
// one, touch movement and look read zero.
#pragma once

#include "platform/engine/math.h"

class IPlayerTouchInput {
  public:
    virtual ~IPlayerTouchInput() = default;
    // The joystick: x sideways, y forward, each in -1..1.
    virtual engine::Vector2 Joystick() const = 0;
    // The look pad's movement this frame, scaled by the given sensitivity.
    virtual engine::Vector2 LookPad(float sensitivity) const = 0;
};
