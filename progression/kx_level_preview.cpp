// The lobby's level panel.
#include "progression/kx_level_preview.h"

#include <algorithm>
#include <cctype>

#include "account/kx_data_base.h"
#include "progression/kx_level_manager.h"

// Builds the panel's data from a single score. Enabling the panel reads the score again, and Show
// rebuilds the rows from the level table. The slider comes from the two levels around the score,
// while a walk through the table finds the first level not yet reached, which also decides the
// scroll position.
void kx_LevelPreview::OnEnable() {
    kx_Behaviour::OnEnable();
    Refresh();
}

void kx_LevelPreview::Refresh() {
    Show(kx_DataBase::Instance() ? kx_LevelManager::GetSavedScore() : 10000);
}

void kx_LevelPreview::Show(int score) {
    rows.clear();
    selectedLevel = -1;
    LevelToReachDetected = false;
    const kx_LevelManager* levels = kx_LevelManager::Instance();
    // Past this check the table has entries, so GetLevel and GetNextLevel return no null.
    if (!levels || levels->Levels.empty()) return;
    const auto* current = levels->GetLevel(score);
    const auto* next = levels->GetNextLevel(score);
    CurrentLevelImg = current->Icon;
    NextLevelImg = next->Icon;
    ScoreText = std::to_string(score) + " XP";
    const int reached = score - current->ScoreNeeded;
    const int span = next->ScoreNeeded - current->ScoreNeeded;
    // The span is 0 at the last level, where next equals current, and must not be divided by.
    // Between thresholds 100 and 300, score 150 gives 50 / 200 = 0.25.
    ProgressSlider =
        reached == 0 || span == 0 ? 0.0f : static_cast<float>(reached) / static_cast<float>(span);
    for (std::size_t i = 0; i < levels->Levels.size(); ++i) {
        const auto& level = levels->Levels[i];
        kx_LevelPreviewUI row;
        row.Icon = level.Icon;
        row.NameText = level.Name;
        std::transform(row.NameText.begin(), row.NameText.end(), row.NameText.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        row.XpText = std::to_string(level.ScoreNeeded) + "XP";
        if (score < 0) {
            row.ProgressImg = 0;
        } else if (level.ScoreNeeded < 1) {
            row.ProgressImg = 1;
        } else if (!LevelToReachDetected && score < level.ScoreNeeded) {
            // The row's fill is measured from zero, not from the level before: score 150 towards
            // 300 gives 0.5 here.
            row.ProgressImg = std::clamp(
                static_cast<float>(score) / static_cast<float>(level.ScoreNeeded), 0.0f, 1.0f);
            row.CurrentMarkUI = true;
            LevelToReachDetected = true;
            selectedLevel = static_cast<int>(i);
        }
        rows.push_back(std::move(row));
    }
    // Row 3 of 10 gives 0.3; with no level left to reach the list stays at the top.
    scrollPosition = selectedLevel < 0
                         ? 0.0f
                         : static_cast<float>(selectedLevel) / static_cast<float>(rows.size());
}
