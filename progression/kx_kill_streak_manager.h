// kx_KillStreakManager: the local player's streak of kills without dying. Each local kill
// takes its notice (the last one for long streaks), adds the notice's bonus score, queues
// the notice for the notifier and lets the ability handler check what the streak unlocks;
// a notice marked Skip stops all of that. An empty notice list shows nothing and still
// checks abilities. Only this client can count its streak: the others never see it.
#pragma once

#include <deque>
#include <optional>

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "progression/kill_streak_data.h"

class kx_KillStreakManager : public kx_Behaviour, public kx_SceneInstance<kx_KillStreakManager> {
  public:
    using KillStreakInfo = Korvo::Addon::KillStreak::KillStreakInfo;

    int currentStreak = 0;
    std::deque<KillStreakInfo> queueNotifiers;

    std::optional<KillStreakInfo> GetQueueNotifier();
    void OnLocalKill(const KillInfo& info);
    void OnLocalDeath();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};
