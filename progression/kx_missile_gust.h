// kx_MissileGust: the missile strike's executer, run on the caller's client only. It frees
// the cursor and opens the minimap full screen; the point the player picks gets the strike:
// `gustOf` start points around it at `instanceAltitude`, sent to the room as event 109.
// A death or a cancelled pick ends the strike without using it.
#pragma once

#include <string>

#include "platform/engine/math.h"
#include "progression/kx_kill_streak_ability_base.h"

class kx_MissileGust : public kx_KillStreakAbilityBase {
  public:
    float instanceAltitude = 100.0f;
    int gustOf = 3;
    float impactArea = 7.0f;
    std::string cursorIcon = "cursor.target";
    bool clampIcon = false;  // the target marker at the chosen point
    bool waiting() const { return waiting_; }

    void Initialitate(float duration, const KillStreakCaller& actor) override;
    bool CancelOperation() override;
    // The point the player chose on the minimap.
    void OnPointPicked(engine::Vector3 point);

  private:
    void restoreCursor();
    bool waiting_ = false;
};
