// kx_KillNotifier: the streak notice on the HUD ("3RD KILL" or the notice's name), one at a
// time from the streak manager's queue: shown for TimeToShow, faded out, then the next.
#pragma once

#include <string>

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/routine.h"

class kx_KillNotifier : public kx_Behaviour, public kx_SceneInstance<kx_KillNotifier> {
  public:
    bool isShowing() const { return showing_; }
    const std::string& shownText() const { return text_; }
    const std::string& shownIcon() const { return icon_; }
    bool secondaryShown() const { return secondary_; }
    // The notice's opacity: 1 while shown, falling at 3 per second as it fades out.
    float alpha() const { return alpha_; }

    // Shows the next queued notice (nothing while one shows, unless OverrideOnNewStreak).
    void Show();
    // Hides at once (the local player died).
    void Hide();

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void fadeOut();
    void stopFading();
    void done();
    bool showing_ = false;
    bool secondary_ = false;
    float alpha_ = 0;
    engine::RoutineId fading_{};
    std::string text_, icon_;
};
