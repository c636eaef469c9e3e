// Goal option look-ups of a game-mode entry and its authored form.
#include "core/game_mode_settings.h"

#include <algorithm>

#include "platform/engine/format.h"

// Resolves a room's goal index to its value and label, and fills a mode entry from its asset
// record. GetGoalValue does the bounds handling and both label methods go through it, so an index
// out of range gives the same goal everywhere. With the default options, index 9 is clamped to 3
// and gives 200.
int GameModeSettings::GetGoalValue(int goalID) const {
    if (GameGoalsOptions.empty()) return 0;
    // A negative index (a stale stored choice) reads as the first option.
    const int last = static_cast<int>(GameGoalsOptions.size()) - 1;
    return GameGoalsOptions[static_cast<std::size_t>(std::clamp(goalID, 0, last))];
}

std::string GameModeSettings::GetGoalName(int goalID) const {
    if (GameGoalsOptions.empty()) return GoalName;
    return engine::Format("{0} {1}", GetGoalValue(goalID), GoalName);
}

std::string GameModeSettings::GetGoalFullName(int goalID) const {
    return engine::Format("{0} {1}", GetGoalValue(goalID), GoalName);
}

// Fields the asset omits keep their defaults, while a list that is present replaces the default
// list as a whole.
void GameModeSettings::readFrom(const AssetReader& r) {
    r.field("ModeName", ModeName);
    r.field("gameMode", gameMode);
    r.field("isEnabled", isEnabled);
    r.field("supportBots", supportBots);
    r.field("AutoTeamSelection", AutoTeamSelection);
    r.field("RequiredPlayersToStart", RequiredPlayersToStart);
    r.field("onRoundStartedSpawn", onRoundStartedSpawn);
    r.field("onPlayerDie", onPlayerDie);
    r.field("GoalName", GoalName);
    r.field("maxPlayers", maxPlayers);
    r.field("GameGoalsOptions", GameGoalsOptions);
    r.field("timeLimits", timeLimits);
}
