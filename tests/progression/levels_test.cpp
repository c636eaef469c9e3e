// Levels: the look-up table, the asset's order rule, other players' levels from their
// published score, and the lobby's level-up flag.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/kx_event_handler.h"
#include "core/properties_keys.h"
#include "one_world.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/net/client_types.h"
#include "progression/kx_level_checker.h"
#include "progression/kx_level_manager.h"
#include "progression/kx_level_preview.h"

namespace progression_test {
namespace {

// Builds a table from bare thresholds by way of the JSON loader, so the loader's own checks apply
// to it: a list that is out of order throws from here instead of returning a table.
kx_LevelManager table(std::initializer_list<int> needs) {
    // Made an array explicitly because a default json value is null, and an empty list of
    // thresholds must still load as an empty "Levels" array.
    nlohmann::json levels = nlohmann::json::array();
    for (int n : needs) levels.push_back({{"Name", "L" + std::to_string(n)}, {"ScoreNeeded", n}});
    return kx_LevelManager::FromJson({{"Levels", levels}}, "LevelManager.json");
}

class Levels : public OneWorld {};

TEST_F(Levels, AScoreFallsInTheLastLevelItHasReached) {
    const kx_LevelManager m = table({0, 100, 300});
    // A threshold belongs to the level it opens: 99 is still level 0 and 100 is level 1. Scores
    // below the first threshold stay at level 0, and scores beyond the last one stay at the last
    // level.
    const struct {
        int score, level;
    } cases[] = {{-5, 0}, {0, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 2}, {100000, 2}};
    for (const auto& c : cases) EXPECT_EQ(m.GetLevelID(c.score), c.level) << c.score;
    // A score of 150 lies in level 1, so its next level is the one that starts at 300.
    EXPECT_EQ(m.GetNextLevel(150)->ScoreNeeded, 300);
    EXPECT_EQ(m.GetNextLevel(400)->ScoreNeeded, 300) << "the last level has no next one";
}

TEST_F(Levels, AnEmptyTableIsLevelZeroWithAWarningEachTime) {
    const kx_LevelManager m = table({});
    // The log may already hold warnings from the set-up, so the test compares the difference. Two
    // look-ups must add two warnings, which shows that the warning is not limited to the first
    // call.
    const std::size_t before = world().log().count(engine::LogLevel::Warning);
    EXPECT_EQ(m.GetLevelID(500), 0);
    EXPECT_EQ(m.GetLevelID(0), 0);
    EXPECT_EQ(world().log().count(engine::LogLevel::Warning) - before, 2u);
    // Unlike GetLevelID, which falls back to 0, GetLevel returns null on an empty table, so
    // callers have to check the pointer.
    EXPECT_EQ(m.GetLevel(5), nullptr);
}

TEST_F(Levels, ThresholdsOutOfOrderAreRefusedNamingTheEntry) {
    try {
        // Equal neighbours are refused as well, so thresholds must strictly rise. The error names
        // entry 2, the first one that does not exceed the entry before it.
        table({0, 300, 300});
        FAIL() << "accepted";
    } catch (const engine::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("LevelManager.json: /Levels/2"), std::string::npos)
            << e.what();
    }
}

TEST_F(Levels, AnotherPlayersLevelIsItsPublishedTotalPlusItsMatchScore) {
    kx_LevelManager m = table({0, 100, 300});
    net::Player p;
    EXPECT_EQ(m.GetPlayerLevelInfo(p)->ScoreNeeded, 0) << "no \"TotalScore\": 0";
    p.customProperties[std::string(PropertiesKeys::TotalScore)] = std::int32_t{250};
    p.customProperties[std::string(PropertiesKeys::ScoreKey)] = std::int32_t{60};
    // The published 250 and the match score of 60 make 310, which reaches the level at 300.
    EXPECT_EQ(m.GetPlayerLevelInfo(p)->ScoreNeeded, 300);
    // With this off the match score is left out, so 250 alone gives the level at 100.
    m.UpdateLevelsInMidGame = false;
    EXPECT_EQ(m.GetPlayerLevelInfo(p)->ScoreNeeded, 100);
}

TEST_F(Levels, TheShippedTableLoadsAndAnAccountUpdateCrossingALevelRaisesTheFlag) {
    kx_DataBase& db = signIn(90);
    kx_LevelManager* m = kx_LevelManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_GE(m->Levels.size(), 20u);
    EXPECT_EQ(m->Levels.front().ScoreNeeded, 0);
    m->Initialize();
    // Takes the signed-in score of 90 as the starting point, level 0, against which later updates
    // are compared.
    m->GetInfo();
    EXPECT_EQ(m->LastLevel, 0);
    // Changing the account's score announces nothing by itself; FireUpdateData makes the manager
    // look again. The step to 95 stays inside level 0, while 120 passes the next threshold and
    // raises the flag.
    db.LocalUser.Score = 95;
    db.FireUpdateData();
    EXPECT_FALSE(m->isNewLevel());
    db.LocalUser.Score = 120;
    db.FireUpdateData();
    EXPECT_TRUE(m->isNewLevel());
    // Refresh takes the present level as the new starting point, so the same level-up is not
    // reported twice.
    m->Refresh();
    EXPECT_FALSE(m->isNewLevel());
}

}  // namespace
}  // namespace progression_test

namespace progression_test {
namespace {

TEST_F(Levels, TheLobbyPanelShowsProgressTowardsTheNextLevelAndMarksIt) {
    signIn(350);  // the shipped table: 250 Corporal, 450 Sergeant
    engine::GameObject& go = engine::GameObject::Create(world(), "Levels");
    kx_LevelPreview& panel = go.AddComponent<kx_LevelPreview>();
    EXPECT_EQ(panel.ScoreText, "350 XP");
    // The slider runs between the two neighbouring thresholds: (350 - 250) / (450 - 250) = 0.5.
    // The selected row is the level being worked towards, not the one already held.
    EXPECT_FLOAT_EQ(panel.ProgressSlider, 0.5f);
    ASSERT_EQ(panel.selectedLevel, 3);
    EXPECT_EQ(panel.rows[3].NameText, "SERGEANT");
    EXPECT_EQ(panel.rows[3].XpText, "450XP");
    // The row's own bar is measured from zero, so it shows 350 / 450 and not the slider's 0.5.
    EXPECT_FLOAT_EQ(panel.rows[3].ProgressImg, 350.0f / 450.0f);
    EXPECT_TRUE(panel.rows[3].CurrentMarkUI);
    EXPECT_FALSE(panel.rows[4].CurrentMarkUI);
    // A negative score must not give a negative bar; the progress is held at zero.
    panel.Show(-5);
    EXPECT_FLOAT_EQ(panel.rows[1].ProgressImg, 0.0f);
    // With no next level there is no row to mark, so the selection becomes -1, which must not be
    // used as an index into rows.
    panel.Show(1000000);  // past the last level
    EXPECT_FLOAT_EQ(panel.ProgressSlider, 0.0f);
    EXPECT_EQ(panel.selectedLevel, -1);
}

}  // namespace
}  // namespace progression_test

namespace progression_test {
namespace {

// The in-match notice: a kill that does not cross a level shows nothing; the one that does
// shows the level, sounds, stays for its clip and showTime, then plays "hide" and goes.
TEST_F(Levels, TheCrossingKillShowsTheNoticeForItsTimeThenHidesIt) {
    kx_DataBase& db = signIn(240);  // the shipped table: 250 Corporal
    engine::GameObject& go = engine::GameObject::Create(world(), "LevelChecker");
    kx_LevelChecker& checker = go.AddComponent<kx_LevelChecker>();
    ASSERT_EQ(checker.actualLevel, 1);
    KillInfo k;
    k.Killer = "Ann";
    // The score is still 240, so this kill compares level 1 with level 1 and shows nothing.
    kx_EventHandler::DispatchLocalKillEvent(k);
    world().step();
    EXPECT_FALSE(checker.contentShown()) << "no level crossed";
    // The score has to be written before the dispatch, because the checker works from the
    // account's score and not from the kill. At 260 it passes 250 and reaches level 2.
    db.LocalUser.Score = 260;  // what the kill's credit wrote
    kx_EventHandler::DispatchLocalKillEvent(k);
    world().step();
    ASSERT_TRUE(checker.contentShown());
    EXPECT_EQ(checker.levelText(), "LEVEL UP 2 CORPORAL");
    EXPECT_STREQ(checker.animatorState(), "show");
    EXPECT_EQ(
        engine::AudioLog::of(world()).count(engine::AudioEvent::Kind::PlayOneShot, "level.up"), 1u);
    const float shown = checker.showClipLength + checker.showTime;
    // Turns seconds into frames at 60 a second. The cast drops any fraction, and the two extra
    // frames make sure the end of the wait has been passed.
    world().stepFrames(static_cast<int>(shown * 60.0f) + 2);
    EXPECT_STREQ(checker.animatorState(), "hide");
    EXPECT_TRUE(checker.contentShown()) << "the hide clip is still playing";
    // The hide phase lasts as long as the show clip, and the content goes away after it.
    world().stepFrames(static_cast<int>(checker.showClipLength * 60.0f) + 2);
    EXPECT_FALSE(checker.contentShown());
    EXPECT_EQ(checker.actualLevel, 2);
}

}  // namespace
}  // namespace progression_test
