// Counting one touch player's use of the HUD.
#include "game/touch_tally.h"

#include <fmt/format.h>

#include "input/kx_auto_weapon_fire.h"
#include "input/kx_joystick.h"
#include "input/kx_touch_helper.h"
#include "input/kx_touch_pad.h"
#include "platform/engine/time.h"

namespace game {

using Korvo::Mobile::FPSMobileButton;

// The event is reached through the class, not through the helper handle. subscribed_ keeps a
// second enable from binding twice, which would count each tap double.
void TouchTally::OnEnable() {
    if (subscribed_) return;
    kx_TouchHelper::onMobileButton +=
        kx_TouchHelper::MobileButtonEvent::Bind<&TouchTally::onButton>(this);
    subscribed_ = true;
}

// Unbinds the same method and object that OnEnable bound, so the event no longer calls into a
// disabled tally. The counts are kept, and a later enable goes on from them.
void TouchTally::OnDisable() {
    if (!subscribed_) return;
    kx_TouchHelper::onMobileButton -=
        kx_TouchHelper::MobileButtonEvent::Bind<&TouchTally::onButton>(this);
    subscribed_ = false;
}

void TouchTally::onButton(FPSMobileButton button) {
    switch (button) {
        case FPSMobileButton::Fire:
            ++counts_.fireTaps;
            break;
        case FPSMobileButton::Reload:
            ++counts_.reloads;
            break;
        case FPSMobileButton::WeaponLeft:
        case FPSMobileButton::WeaponRight:
            ++counts_.weaponSwitches;
            break;
        case FPSMobileButton::Jump:
            ++counts_.jumps;
            break;
        case FPSMobileButton::Crouch:
            ++counts_.crouches;
            break;
        default:
            break;
    }
}

// After every Update: the frame's held controls, the look pad's reading, the gun's question.
void TouchTally::LateUpdate() {
    // Held times are sums of frame lengths: 30 frames of 0.02 s with the stick held add 0.6 s.
    const double dt = engine::Time::deltaTime();
    if (const kx_Joystick* stick = joystick.get(); stick && stick->lastId != kx_Joystick::kFree)
        counts_.stickSeconds += dt;
    if (const kx_TouchHelper* h = helper.get(); h && h->FireDown) counts_.fireSeconds += dt;
    // Counts frames and not gestures: one drag that gives a reading in 40 frames adds 40.
    if (const kx_TouchPad* look = pad.get(); look && (look->Horizontal != 0 || look->Vertical != 0))
        ++counts_.lookDrags;
    const kx_AutoWeaponFire* assistant = autoFire.get();
    // An answer left over from an earlier frame must not count, hence the comparison of frame
    // numbers.
    const bool firing = assistant && assistant->lastAskedFrame == engine::Time::frameCount() &&
                        assistant->lastAnswer;
    // Only the step from not firing to firing counts: the answers no, yes, yes, no, yes make two
    // bursts. A frame in which the assistant was not asked ends a burst too.
    if (firing && !firing_) ++counts_.autoFireBursts;
    firing_ = firing;
}

std::string TouchTally::Line(const std::string& nick) const {
    const TouchTallyCounts& c = counts_;
    return fmt::format(
        "{} (touch): stick {:.1f} s held, look {} drags, fire {} taps / {:.1f} s held, "
        "auto-fire {} bursts, reloads {}, weapon switches {}, jumps {}, crouches {}",
        nick, c.stickSeconds, c.lookDrags, c.fireTaps, c.fireSeconds, c.autoFireBursts, c.reloads,
        c.weaponSwitches, c.jumps, c.crouches);
}

}  // namespace game
