// kx_TouchBloquer: a marker on HUD elements (buttons, the joystick) whose touches must not
// turn the view. A finger that comes down on one is put on the touch helper's ignore list
// until it lifts, even when it slides off the element.
#pragma once

#include <vector>

#include "input/touch_held_control.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/ui/pointer_events.h"

class kx_TouchBloquer : public engine::Behaviour,
                        public engine::ui::IPointerDownHandler,
                        public engine::ui::IPointerUpHandler,
                        public ITouchHeldControl {
  public:
    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;
    // The fingers this element put on the list leave it.
    void ReleaseHeld() override;
    void OnDisable() override;

  private:
    std::vector<int> held_;      // fingers this element put on the list
    std::vector<int> released_;  // let go of early: their late release is expected
};
