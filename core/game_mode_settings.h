// One entry of the game-mode catalogue: whether rooms of the mode are offered, how teams
// and spawns work, and the size, goal and time options a room creator picks from.
#pragma once

#include <string>
#include <vector>

#include "core/asset_reader.h"
#include "core/enums.h"

struct GameModeSettings {
    std::string ModeName;
    GameMode gameMode = GameMode::TDM;
    bool isEnabled = true;
    bool supportBots = false;
    bool AutoTeamSelection = false;
    int RequiredPlayersToStart = 1;
    RoundStartedSpawn onRoundStartedSpawn = RoundStartedSpawn::SpawnAfterSelectTeam;
    PlayerDieSpawn onPlayerDie = PlayerDieSpawn::SpawnAfterDelay;
    std::string GoalName = "Kills";
    std::vector<int> maxPlayers = {6, 2, 4, 8};
    std::vector<int> GameGoalsOptions = {50, 100, 150, 200};
    std::vector<int> timeLimits = {900, 600, 1200, 300};  // seconds

    // The goal option at goalID: 0 without options; past the end, the last option.
    int GetGoalValue(int goalID) const;
    // "50 Kills"; just the goal name when there are no options.
    std::string GetGoalName(int goalID) const;
    // Always "{value} {GoalName}".
    std::string GetGoalFullName(int goalID) const;

    void readFrom(const AssetReader& r);
};
