// The scoreboard: players and bots with their kills, deaths, score and level, sorted by
// score, in one table without teams or one table per team. It keeps nothing of the match:
// everything is read from the player properties and the bots' statistics while shown.
//
// [SECTION] index: row, table, scoreboard.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/handle.h"
#include "platform/net/client_types.h"

namespace engine::ui {
class Text;
class Image;
class Button;
class Graphic;
}  // namespace engine::ui
struct MatchBotStat;
class kx_PlayerScoreboard;

// [SECTION] row

class kx_PlayerScoreboardUI : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> NameText, KillsText, DeathsText, ScoreText, levelNumberText;
    engine::Handle<engine::ui::Button> KickButton;
    engine::Handle<engine::ui::Image> LevelIcon, BackgroundImage;
    Team InitTeam = Team::None;
    std::string Bot;  // the bot's name; empty for a player's row
    bool isBotBinding = false;
    net::ActorNumber cachePlayer = net::kNoActor;

    // Builds the row's widgets under its object.
    void Build();
    void Init(const net::Player* player, const MatchBotStat* bot);
    // Rewrites the row; false when it removed itself (the player left or changed team).
    bool Refresh();
    bool UpdateBot();
    int GetScore() const { return score_; }
    Team GetTeam() const { return InitTeam; }
    void Kick();
    void OnClick();

  private:
    friend class kx_PlayerScoreboard;
    void removeSelf();
    void showPlayer(const net::Player& p);
    void showBot(const MatchBotStat& b);
    void setNumber(const engine::Handle<engine::ui::Text>& text, int value);
    int score_ = 0;
    int shownTotalScore_ = -1;  // the level shown is for this total score
    std::string buf_;
};

// [SECTION] table

class kx_PlayerScoreboardTable : public engine::Behaviour {
  public:
    Team team = Team::All;
    engine::Handle<engine::GameObject> panel;
    engine::Handle<engine::ui::Button> joinButton;
    std::vector<engine::Handle<engine::ui::Graphic>> teamColorGraphics;
    std::vector<engine::Handle<engine::ui::Text>> teamNameTexts;

    // Builds the table's widgets (title, colour bar, join button, rows' panel).
    void Build();
    kx_PlayerScoreboardUI* Instance(const net::Player& player);
    kx_PlayerScoreboardUI* InstanceBot(const MatchBotStat& bot);
    void SetActive(bool active);
    void SetActiveJoinButton(bool active);
    void ResetJoinButton();
    // The team's colour on its graphics and its name on its labels (done on enable).
    void PaintTeam();

  protected:
    void OnEnable() override { PaintTeam(); }

  private:
    kx_PlayerScoreboardUI& newRow(const std::string& name);
};

// [SECTION] scoreboard

class kx_PlayerScoreboard : public kx_Behaviour, public kx_SceneInstance<kx_PlayerScoreboard> {
  public:
    engine::Handle<kx_PlayerScoreboardTable> TwoTeamScoreboards[2];  // Team1, Team2
    engine::Handle<kx_PlayerScoreboardTable> OneTeamScoreboard;
    engine::Handle<engine::ui::Text> SpectatorsCountText;
    std::map<net::ActorNumber, engine::Handle<kx_PlayerScoreboardUI>> cachedUIBindings;
    std::map<std::string, engine::Handle<kx_PlayerScoreboardUI>> cachedBotsUIBindings;
    bool botsScoreInstance = false;

    bool isShowingTables() const { return isShowingTables_; }
    bool BlockScoreboards() const { return block_; }
    void setBlockScoreboards(bool block);

    void SetActive(bool active, bool enableJoinButtons);
    void SetActiveByTeamMode(bool enableJoinButtons) { SetActive(true, enableJoinButtons); }
    void SetActiveJoinButtons(bool active);
    void ResetJoinButtons();
    void ForceUpdateAll();
    void UpdateTables();
    void SortScoreboard();
    bool RemoveUIBinding(kx_PlayerScoreboardUI& row);
    // The rows of a table as they stand, top first: "name kills deaths score".
    std::vector<std::string> ReadTable(Team team) const;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void updateBotScoreboard();
    void refreshBotRows();
    kx_PlayerScoreboardTable* tableFor(Team team) const;
    void place(std::vector<kx_PlayerScoreboardUI*>& rows);
    void onPlayerLeft(const net::Player& player);
    void onPlayerProps(const net::Player& player, const net::NetTable& changed,
                       const net::MessageInfo& info);
    void onRoomProps(const net::NetTable& changed, const net::MessageInfo& info);

    bool isShowingTables_ = false;
    bool block_ = false;
    bool subscribed_ = false;
    std::vector<kx_PlayerScoreboardUI*> scratch_, team1_, team2_;
    std::string spectatorsBuf_;
};
