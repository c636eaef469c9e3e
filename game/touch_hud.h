// Builds the touch HUD of a map scene from the authored layout: the canvas "TouchHUD" (on
// the HUD's 1280x720 reference, scaled to the screen) with the touch helper, look pad,
// button layers, auto-fire assistant, push-to-talk and the link to the match and the local
// player, and one element per control of the layout, each wired to its operation.
#pragma once

#include "game/touch_layout.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine
class kx_AutoWeaponFire;
class kx_Joystick;
class kx_TouchGameLink;
class kx_TouchHelper;
class kx_TouchPad;
class kx_WeaponMobileSwitcher;
namespace Korvo::Mobile {
class kx_MobileButtonLayers;
}

namespace game {

class TouchTally;

struct TouchHud {
    engine::GameObject* canvas = nullptr;
    kx_TouchHelper* helper = nullptr;
    kx_TouchPad* pad = nullptr;
    kx_Joystick* joystick = nullptr;
    kx_AutoWeaponFire* autoFire = nullptr;
    kx_WeaponMobileSwitcher* switcher = nullptr;
    Korvo::Mobile::kx_MobileButtonLayers* layers = nullptr;
    kx_TouchGameLink* link = nullptr;
    TouchTally* tally = nullptr;
};

inline constexpr int kTouchHudSortingOrder = 15;  // over the room HUD, under the minimap

TouchHud BuildTouchHud(engine::World& world, const TouchLayout& layout);

}  // namespace game
