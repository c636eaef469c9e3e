// What one touch player did with the HUD over a run, for korvo-sim's per-player line: how
// long the stick and the fire button were held, how many frames the look pad turned the
// view, taps of fire, auto-fire bursts, reloads, weapon switches, jumps and crouches.
// Placed on the touch HUD; it counts from the button events and each frame's held state.
#pragma once

#include <cstdint>
#include <string>

#include "input/mobile_buttons.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

class kx_AutoWeaponFire;
class kx_Joystick;
class kx_TouchHelper;
class kx_TouchPad;

namespace game {

struct TouchTallyCounts {
    double stickSeconds = 0, fireSeconds = 0;
    std::int64_t lookDrags = 0, fireTaps = 0, autoFireBursts = 0, reloads = 0, weaponSwitches = 0,
                 jumps = 0, crouches = 0;
};

class TouchTally : public engine::Behaviour {
  public:
    engine::Handle<kx_TouchHelper> helper;
    engine::Handle<kx_Joystick> joystick;
    engine::Handle<kx_TouchPad> pad;
    engine::Handle<kx_AutoWeaponFire> autoFire;

    const TouchTallyCounts& counts() const { return counts_; }
    // "Carol (touch): stick 312.4 s held, look 1480 drags, fire 57 taps / 41.0 s held,
    //  auto-fire 12 bursts, reloads 9, weapon switches 4, jumps 6, crouches 3"
    std::string Line(const std::string& nick) const;

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

  private:
    void onButton(Korvo::Mobile::FPSMobileButton button);
    TouchTallyCounts counts_;
    bool firing_ = false;
    bool subscribed_ = false;
};

}  // namespace game
