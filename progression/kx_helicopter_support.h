// kx_HelicopterSupport: the support helicopter's executer, on every client for its working
// time. The caller's client creates the networked helicopter far off and sets it to follow
// the caller; at the end it flies back and is removed 15 s later.
#pragma once

#include <string>

#include "platform/engine/handle.h"
#include "progression/kx_kill_streak_ability_base.h"

class kx_HelicopterSupport : public kx_KillStreakAbilityBase {
  public:
    std::string helicopterPrefab = "HelicopterSupportAI";
    engine::Handle<engine::GameObject> instancedHelicopter;
    static constexpr float kDrawBackSeconds = 15.0f;

    void Initialitate(float duration, const KillStreakCaller& actor) override;

  private:
    void finish();
};
