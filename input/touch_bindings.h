// How each button of the touch HUD is wired to the touch helper (and the weapon switcher):
// fire holds while pressed and shoots once per click, push-to-talk transmits while pressed,
// the others act on click. The layout asset names a button's action; the scene builder and
// the tests bind through here, so the wiring is written once.
#pragma once

#include <optional>
#include <string_view>

class kx_TouchButton;
class kx_TouchHelper;
class kx_WeaponMobileSwitcher;

enum class TouchAction {
    Fire,
    Aim,
    Reload,
    Jump,
    Crouch,
    Kit,
    Pause,
    Chat,
    Voice,
    WeaponLeft,
    WeaponRight,
};

// The action of a name as the layout asset writes it ("Fire", "WeaponLeft" ...).
std::optional<TouchAction> TouchActionNamed(std::string_view name);
std::string_view NameOf(TouchAction action);

// Binds the button's events to the action. The weapon arrows need the switcher; without
// one they are left unbound.
void BindTouchAction(kx_TouchButton& button, TouchAction action, kx_TouchHelper& helper,
                     kx_WeaponMobileSwitcher* switcher = nullptr);
