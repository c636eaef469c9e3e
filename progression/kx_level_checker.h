// kx_LevelChecker: the in-match level-up notice. At every local kill it compares the level
// of the saved score plus this match's score with the level last shown; the kill that
// crosses a threshold shows "LEVEL UP n NAME" on the killer's screen only. It also offers
// the level table to the match's scoreboard.
#pragma once

#include <string>

#include "core/event_records.h"
#include "core/kx_behaviour.h"

class kx_LevelChecker : public kx_Behaviour {
  public:
    float showTime = 5.0f;
    float showClipLength = 0.5f;
    std::string newLevelSound = "level.up";  // optional: empty plays nothing
    int actualLevel = 0;
    bool contentShown() const { return shown_; }
    const std::string& levelText() const { return text_; }
    // The notice's animator state: "show" as it comes up and stays, "hide" as it goes.
    const char* animatorState() const { return state_; }

    void OnLocalKill(const KillInfo& info);

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void check();
    bool shown_ = false;
    const char* state_ = "";
    std::string text_;
};
