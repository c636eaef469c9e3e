// kx_LevelManager: the level table (asset "LevelManager") and every look-up of a player's
// level from a score total. The local player's level comes from the signed-in account's
// score; other players' levels come from their "TotalScore" plus their match score and are
// for display only: nothing is decided from another client's level.
#pragma once

#include <string>
#include <vector>

#include "match/match_links.h"
#include "progression/level_info.h"

class LoginUserInfo;
namespace net {
struct Player;
}

class kx_LevelManager : public IMatchLevels {
  public:
    using LevelInfo = Korvo::Addon::LevelManager::LevelInfo;

    std::vector<LevelInfo> Levels;
    bool UpdateLevelsInMidGame = true;
    int LastLevel = 0;
    bool isNewLevel() const { return isNewLevel_; }

    // This world's asset, loaded on first use; none when it is missing or refused (the
    // refusal is logged once).
    static kx_LevelManager* Instance();
    // Reads and checks an asset: thresholds must rise strictly from entry to entry; a
    // refusal names the asset and the entry.
    static kx_LevelManager FromJson(const nlohmann::json& asset, const std::string& file);

    // [SECTION] look-ups
    int GetLevelID(int score) const;
    int GetLevelID() const { return GetLevelID(GetSavedScore()); }
    const LevelInfo* GetLevel(int score) const;
    const LevelInfo* GetLevel() const { return GetLevel(GetSavedScore()); }
    const LevelInfo* GetNextLevel(int score) const;
    // Any player's level: "TotalScore" (0 when absent) plus its match score when
    // UpdateLevelsInMidGame. Display only.
    const LevelInfo* GetPlayerLevelInfo(const net::Player& player) const;
    static int GetSavedScore();
    static int GetRuntimeLocalScore();
    int GetRuntimeLevelID() const { return GetLevelID(GetRuntimeLocalScore()); }

    // [SECTION] level-up tracking for the lobby
    void Initialize();
    void OnDataUpdate(const LoginUserInfo& user);
    void Check(int score);
    void GetInfo() { LastLevel = GetLevelID(); }
    void Refresh() { isNewLevel_ = false; }

    // The scoreboard's level icon and number.
    std::string LevelIcon(int totalScore) const override;
    int LevelID(int totalScore) const override { return GetLevelID(totalScore); }

    void readFrom(const AssetReader& r);

  private:
    bool isNewLevel_ = false;
    bool subscribed_ = false;
};
