// The hands of a simulated player on a touch World: what an autopilot wants each frame (a
// walk direction, a turn in degrees, fire held, the aim toggle, a reload, a jump, a crouch,
// the next or previous weapon) put on the touch HUD as a thumb would. The stick thumb holds
// the joystick at the wanted value; the look thumb drags the free screen by the pixels that
// turn the view by the wanted degrees at the player's look sensitivity (no swipe longer than
// a thumb's reach), and lifts to start over before it would run onto a control or off the
// screen, turning nothing in the frame it is up; buttons are held or tapped. Everything goes
// through the World's scripted fingers, so the game reads it exactly as it reads a touch screen.
// When the HUD hides (round end, pause) every thumb lifts, and the wanted state is taken up again
// when it shows.
#pragma once

#include <string>

#include "game/touch_driver.h"
#include "platform/engine/math.h"

namespace game {

struct TouchIntent {
    engine::Vector2 move{};         // x sideways, y forward, each -1..1 (longer is shortened)
    engine::Vector2 turnDegrees{};  // this frame: x to the right, y upwards
    bool fire = false;              // the fire button held
    bool aim = false;               // the aim toggle wanted on
    bool reload = false;            // one tap each
    bool jump = false;
    bool crouch = false;
    int switchWeapon = 0;  // +1 the next weapon, -1 the previous, 0 none
};

class TouchHands {
  public:
    explicit TouchHands(engine::World& world);

    // Puts this frame's wishes on the HUD, before the World's next step. False (and nothing
    // pressed) while the World has no touch HUD or the HUD is hidden.
    bool Frame(const TouchIntent& intent);
    // Every thumb off the screen.
    void Release();

    // The per-player line of the HUD's tally ("Carol (touch): stick 3.0 s held, ..."); empty
    // without a touch HUD.
    std::string Line(const std::string& nick) const;

  private:
    bool hudShown() const;
    float pixelsPerDegree() const;
    void look(engine::Vector2 degrees);

    engine::World& world_;
    TouchDriver fingers_;
    bool lookDown_ = false;
    engine::Vector2 lookTravel_;  // pixels since the look thumb went down
};

}  // namespace game
