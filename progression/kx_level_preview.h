// kx_LevelPreview: the lobby's level panel: the current and next level's icons, the score
// in "XP", the progress towards the next level and the list of every level with the next
// one to reach marked (the list scrolls to it). kx_LevelPreviewUI is one row of the list.
// Without an account service the panel shows a score of 10000.
#pragma once

#include <string>
#include <vector>

#include "core/kx_behaviour.h"

struct kx_LevelPreviewUI {
    std::string Icon, NameText, XpText;
    float ProgressImg = 1.0f;  // the row template's fill, kept for levels already reached
    bool CurrentMarkUI = false;
};

class kx_LevelPreview : public kx_Behaviour {
  public:
    std::vector<kx_LevelPreviewUI> rows;
    std::string CurrentLevelImg, NextLevelImg, ScoreText;
    float ProgressSlider = 0;
    float scrollPosition = 0;  // 0 top .. 1 bottom
    int selectedLevel = -1;    // the row of the next level to reach
    bool LevelToReachDetected = false;

    // Fills the panel for a score (the saved account score when called by Refresh).
    void Show(int score);
    void Refresh();

  protected:
    void OnEnable() override;
};
