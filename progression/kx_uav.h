// kx_UAV: the spy plane, on every client for its working time. Under a friendly plane every
// known enemy shows on the minimap; when the last friendly plane ends they hide again.
#pragma once

#include "progression/kx_kill_streak_ability_base.h"

class kx_UAV : public kx_KillStreakAbilityBase {
  public:
    bool isActiveForLocal = false;  // this plane raised the count of friendly planes

    void Initialitate(float duration, const KillStreakCaller& actor) override;

  protected:
    void OnDestroy() override;

  private:
    void finish();
};
