// A touch control a finger can hold (the joystick, a hold button, a blocker, a dragged
// button). When the touch controls are hidden or the element is switched off while a finger
// is still on it, the finger's release would never reach it: the control lets go as its
// release would and forgets the finger, so nothing stays held into the next life.
#pragma once

class ITouchHeldControl {
  public:
    virtual ~ITouchHeldControl() = default;
    // Lets go of every finger held, as their releases would.
    virtual void ReleaseHeld() = 0;
};
