// Team, mode and class helpers, stored-preference keys, delayed calls and the object pool.
#include <gtest/gtest.h>

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "core/properties_keys.h"
#include "platform/engine/audio.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/ui_tree.h"
#include "tests/core/core_fixture.h"

namespace {

// Gives the tests a small catalogue: two named teams, a colour for Team1 alone, and two modes, TDM
// and GR. Modes outside that pair stand for "not in the catalogue".
class Extensions : public core_test::AssetWorldTest {
  protected:
    // The asset has to be written before Instance() is called, because that call loads it. A null
    // instance fails the ASSERT, and gtest then skips the test body, so the tests need no check of
    // their own.
    void SetUp() override {
        gameData(R"({"Team1Name": "Delta", "Team1Color": "#FF0000", "Team2Name": "Reapers",
                     "gameModes": [{"ModeName": "Team Death Match", "gameMode": "TDM"},
                                   {"ModeName": "Gun Race", "gameMode": "GR"}]})");
        ASSERT_NE(kx_GameData::Instance(), nullptr);
    }
};

// "#FF0000" has no alpha digits and reads as opaque red; the optional second argument replaces the
// alpha. All and None share the name "Solo". The opposite of None is All, so applying
// OppsositeTeam twice need not lead back to the start.
TEST_F(Extensions, TeamNamesColoursAndOpposites) {
    EXPECT_EQ(kx_Extensions::GetTeamName(Team::Team1), "Delta");
    EXPECT_EQ(kx_Extensions::GetTeamName(Team::Team2), "Reapers");
    EXPECT_EQ(kx_Extensions::GetTeamName(Team::All), "Solo");
    EXPECT_EQ(kx_Extensions::GetTeamName(Team::None), "Solo");
    EXPECT_EQ(kx_Extensions::GetTeamColor(Team::Team1), (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(kx_Extensions::GetTeamColor(Team::Team1, 0.5f).a, 0.5f);
    EXPECT_EQ(kx_Extensions::GetTeamColor(Team::All), engine::Color::white());
    EXPECT_EQ(kx_Extensions::OppsositeTeam(Team::Team1), Team::Team2);
    EXPECT_EQ(kx_Extensions::OppsositeTeam(Team::Team2), Team::Team1);
    EXPECT_EQ(kx_Extensions::OppsositeTeam(Team::None), Team::All);
}

// CTF is absent from the fixture's asset: GetName still gives a printable text, while GetModeInfo
// gives null, which callers have to check before they use it.
TEST_F(Extensions, ModeNamesComeFromTheCatalogue) {
    EXPECT_EQ(kx_Extensions::GetName(GameMode::GR), "Gun Race");
    EXPECT_EQ(kx_Extensions::GetName(GameMode::CTF), "Not define: CTF");
    EXPECT_EQ(kx_Extensions::GetModeInfo(GameMode::CTF), nullptr);
    EXPECT_EQ(kx_Extensions::GetGameModeInfo(GameMode::TDM)->ModeName, "Team Death Match");
}

// The class is stored as its enum number, Engineer as 3, so reordering PlayerClass would change
// what saved numbers mean. A number outside the enum reads as Assault, just like a missing one.
TEST_F(Extensions, SavedPlayerClassDefaultsToAssault) {
    EXPECT_EQ(kx_Extensions::GetSavePlayerClass(), PlayerClass::Assault);
    kx_Extensions::SavePlayerClass(PlayerClass::Engineer);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Korvo.playerclass"), 3);
    EXPECT_EQ(kx_Extensions::GetSavePlayerClass(), PlayerClass::Engineer);
    engine::PlayerPrefs::SetInt("Korvo.playerclass", 42);  // not a class
    EXPECT_EQ(kx_Extensions::GetSavePlayerClass(), PlayerClass::Assault);
}

TEST_F(Extensions, InvokeAfterWaitsGameTime) {
    struct Host : engine::Behaviour {};
    auto& host = engine::GameObject::Create("host").AddComponent<Host>();
    int calls = 0;
    kx_Extensions::InvokeAfter(&host, 0.5f, [&] { ++calls; });
    // 0.4 s falls short of the 0.5 s delay and the next 0.2 s carry the clock to 0.6 s. The margin
    // of 0.1 s on both sides keeps frame rounding from deciding the result.
    world().stepFor(0.4f);
    EXPECT_EQ(calls, 0);
    world().stepFor(0.2f);
    EXPECT_EQ(calls, 1);
    // Without a host there is nothing to run the delay on: the call returns a false value and logs
    // an error instead of crashing.
    EXPECT_FALSE(kx_Extensions::InvokeAfter(nullptr, 1.0f, [] {}));
    EXPECT_TRUE(logged(engine::LogLevel::Error, "routine is null"));
}

TEST_F(Extensions, SmallHelpers) {
    EXPECT_EQ(kx_Extensions::AsStringArray({6, 8}, " Players"),
              (std::vector<std::string>{"6 Players", "8 Players"}));
    EXPECT_EQ(kx_Extensions::Localized("Kills", "k", true), "Kills");
    auto& local = engine::GameObject::Create("me");
    local.setTag("Player");
    auto& remote = engine::GameObject::Create("other");
    remote.setTag("Remote");
    // The tag decides, not the object's name, and a null transform counts as "not the local
    // player".
    EXPECT_TRUE(kx_Extensions::isLocalPlayerCollider(&local.transform()));
    EXPECT_FALSE(kx_Extensions::isLocalPlayerCollider(&remote.transform()));
    EXPECT_FALSE(kx_Extensions::isLocalPlayerCollider(nullptr));

    auto& source = engine::GameObject::Create("gun").AddComponent<engine::AudioSource>();
    kx_Extensions::RandomizeAudioOutput(source);
    // The pitch is random, so the test can check just its bounds, a tenth either side of 1.
    EXPECT_GE(source.pitch, 0.9f);
    EXPECT_LE(source.pitch, 1.1f);

    auto& canvas = engine::ui::CreateCanvas(world(), "C");
    auto& frame = engine::ui::CreatePanel(canvas, "Frame");
    // The panel's size is what the icon is fitted to. Its height is the tighter side: 100 less a
    // padding of 10 at both edges leaves 80, and the square icon takes 80 for its width too.
    frame.GetComponent<engine::ui::RectTransform>()->place({0, 0}, {200, 100});
    auto& image = engine::ui::CreateWidget<engine::ui::Image>(frame, "Icon");
    image.rectTransform()->place({0, 0}, {40, 40});
    kx_Extensions::SizeToParent(image, 10.0f);
    EXPECT_EQ(image.rectTransform()->rect().size, (engine::Vector2{80, 80}));
}

TEST(PropertiesKeysTest, KeysFollowTheApplication) {
    engine::WorldOptions o = engine::WorldOptions::ForTest("keys");
    o.productName = "Shooter";
    o.companyName = "Studio";
    engine::World w(o);
    // Key functions take no world argument, so the scope makes w the current one. Declared after
    // w, it is also destroyed before it.
    engine::World::Scope s(w);
    EXPECT_EQ(PropertiesKeys::GetUniqueKey("music"), "Studio.Shooter.music");
    EXPECT_EQ(PropertiesKeys::PlayerClassKey(), "Shooter.playerclass");
    EXPECT_EQ(PropertiesKeys::SettingKey("Weapon FOV"), "Shooter.msetting.Weapon FOV");
    EXPECT_EQ(PropertiesKeys::OperatorsTeamKey("Team1"), "korvo.operatorsTeam1");
    // UserCoins() builds its key from the stored player name, so the name has to be stored first.
    engine::PlayerPrefs::SetString(PropertiesKeys::PlayerName, "Ana");
    EXPECT_EQ(PropertiesKeys::UserCoins(), "Ana.korvo.coins");
    EXPECT_TRUE(PropertiesKeys::GetBoolPrefs("flag", true));
    PropertiesKeys::SetBoolPrefs("flag", false);
    // The fallback 7 tells a stored 0 from a missing key: a bool is kept as an int, and false is
    // really written. Once it is there, the default true no longer counts.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("flag", 7), 0);
    EXPECT_FALSE(PropertiesKeys::GetBoolPrefs("flag", true));
}

// [SECTION] object pool
class Pooling : public core_test::WorldTest {
  protected:
    void SetUp() override {
        // Registered before the pool is switched on, because the copies are made from it at that
        // moment. The empty builder leaves the copies as plain objects.
        world().scenes().addPrefab("Bullet", [](engine::GameObject&) {});
        auto& go = engine::GameObject::Create("Pool");
        // Switched off first, so that adding the component does not yet create the pools;
        // pooledPrefabs can then be filled in before they are made.
        go.SetActive(false);
        pool = &go.AddComponent<kx_ObjectPooling>();
        pool->pooledPrefabs = {{"Bullet", "Bullet", 2}, {"Decal", "", 3}, {"Single", "Bullet", 0}};
        go.SetActive(true);  // creation: the pools are made now
    }
    kx_ObjectPooling* pool = nullptr;
};

// With two copies, the first two requests give a and b and the third comes round to a again.
// Whoever still holds a sees it jump from {1, 2, 3} to {7, 8, 9}, so a pooled object must not be
// treated as one's own for long.
TEST_F(Pooling, HandsOutCopiesRoundRobinReusingTheOldest) {
    EXPECT_EQ(kx_ObjectPooling::Instance(), pool);
    EXPECT_EQ(pool->poolSize("Bullet"), 2u);
    EXPECT_EQ(pool->poolSize("Single"), 1u);  // every pool holds at least one copy
    EXPECT_TRUE(
        logged(engine::LogLevel::Warning,
               "Can't pooled the prefab for: Decal because the prefab has not been assigned."));
    engine::GameObject* a = pool->Instantiate("Bullet", {1, 2, 3}, {});
    engine::GameObject* b = pool->Instantiate("Bullet", {4, 5, 6}, {});
    engine::GameObject* c = pool->Instantiate("Bullet", {7, 8, 9}, {});
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(c, a);  // still active, reused all the same
    EXPECT_TRUE(c->activeSelf());
    EXPECT_EQ(c->transform().position(), (engine::Vector3{7, 8, 9}));
}

// The pool has two places. The first request takes place one, whose copy is then destroyed; the
// second takes place two; the third returns to place one, finds the copy gone and has to make a
// new one.
TEST_F(Pooling, DestroyedCopyIsMadeAgainAndUnknownNamesFail) {
    engine::GameObject* a = pool->Instantiate("Bullet", {}, {});
    // From here on a points to a destroyed object, which is why the later result is checked by
    // itself and not compared with a.
    engine::DestroyImmediate(a);
    pool->Instantiate("Bullet", {}, {});
    engine::GameObject* again = pool->Instantiate("Bullet", {}, {});
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(pool->Instantiate("Rocket", {}, {}), nullptr);
    EXPECT_TRUE(
        logged(engine::LogLevel::Error, "Object Rocket has not been register for pooling."));
}

}  // namespace
