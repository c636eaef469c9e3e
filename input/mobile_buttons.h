// The touch controls' enumerations: which on-screen control was used (the value every
// control reports after its own event), and the groups of HUD controls that are shown or
// hidden together.
#pragma once

#include <string_view>

namespace Korvo::Mobile {

enum class FPSMobileButton : int {
    MovementJoystick = 0,
    Fire = 1,
    FireHold = 2,      // raised by no control
    FireReleased = 3,  // raised by no control
    Reload = 4,
    Aim = 5,
    Jump = 6,
    Crouch = 7,
    Kit = 8,
    Pause = 9,
    WeaponLeft = 10,
    WeaponRight = 11,
    Chat = 12,
    Voice = 13,
};

// Bit flags; All (0) acts on every group.
enum class MobileButtonsLayers : int {
    All = 0,
    MovementButtons = 1,
    MovementJoystick = 2,
    WeaponButtons = 4,
    WeaponSelector = 8,
    Chat = 16,
    Voice = 32,
    Kits = 64,
};
constexpr MobileButtonsLayers operator|(MobileButtonsLayers a, MobileButtonsLayers b) {
    return static_cast<MobileButtonsLayers>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr MobileButtonsLayers operator&(MobileButtonsLayers a, MobileButtonsLayers b) {
    return static_cast<MobileButtonsLayers>(static_cast<int>(a) & static_cast<int>(b));
}

std::string_view NameOf(FPSMobileButton button);

}  // namespace Korvo::Mobile
