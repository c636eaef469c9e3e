// The configuration asset: defaults where the asset is silent, clear errors for malformed
// data, loading once per world, and the look-ups the game builds on.
#include <gtest/gtest.h>

#include <set>

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/prefs.h"
#include "platform/engine/resources.h"
#include "tests/core/core_fixture.h"

namespace {

using core_test::AssetWorldTest;
using core_test::WorldTest;

// Adds nothing to its base: the tests write their own asset text before the first Instance() call,
// or leave it out to see what a missing asset does.
class GameDataAsset : public AssetWorldTest {};

// An empty object is a valid asset. These values are what a configuration gets for a field it
// leaves out, so changing a default in the code changes such configurations too and has to be
// matched here.
TEST_F(GameDataAsset, SilentAssetTakesEveryDefault) {
    gameData("{}");
    kx_GameData* d = kx_GameData::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->UseLobbyChat);
    EXPECT_FALSE(d->offlineMode);
    EXPECT_TRUE(d->LockWeaponsByLevel);
    EXPECT_EQ(d->AmmoType, AmmunitionType::Bullets);
    EXPECT_EQ(d->lobbyJoinMethod, LobbyJoinMethod::WaitingRoom);
    EXPECT_EQ(d->switchToPickupWeapon, AutoChangeOnPickup::OnlyOnEmptySlots);
    EXPECT_EQ(d->ScoreReward.ScorePerKill, 50);
    EXPECT_EQ(d->ScoreReward.ScorePerHeadShot, 25);
    EXPECT_EQ(d->VirtualCoins.InitialCoins, 1000);
    EXPECT_EQ(d->VirtualCoins.CoinScoreValue, 1000);
    EXPECT_EQ(d->GameVersion, "1.0");
    EXPECT_EQ(d->guestNameFormat, "Guest {0}");
    EXPECT_EQ(d->CountDownTime, 7);
    EXPECT_FLOAT_EQ(d->AFKTimeLimit, 60.0f);
    EXPECT_EQ(d->MainMenuScene, "MainMenu");
    EXPECT_EQ(d->Team1Name, "Team1");
    EXPECT_EQ(d->Team2Color, engine::Color::green());
    // A missing default profile stays an empty optional instead of being filled in.
    // RuntimeSettings() then has nothing to copy and returns null, which callers must expect.
    EXPECT_FALSE(d->defaultSettings.has_value());
    EXPECT_EQ(d->RuntimeSettings(), nullptr);
}

// Defaults also work inside a record that is partly filled: the weapon gives just a name and a
// damage, the mode just its name, and the remaining fields keep their own defaults.
TEST_F(GameDataAsset, RecordsTakeTheirDefaultsFieldByField) {
    gameData(R"({"AllWeapons": [{"Name": "Rifle", "Damage": 30}],
                 "gameModes": [{"ModeName": "Team Death Match"}]})");
    kx_GameData* d = kx_GameData::Instance();
    ASSERT_NE(d, nullptr);
    const kx_GunInfo& w = d->GetWeapon(0);
    EXPECT_EQ(w.Type, GunType::Machinegun);
    EXPECT_FLOAT_EQ(w.FireRate, 0.1f);
    EXPECT_FLOAT_EQ(w.ReloadTime, 2.5f);
    const GameModeSettings& m = d->gameModes.at(0);
    EXPECT_EQ(m.gameMode, GameMode::TDM);
    EXPECT_TRUE(m.isEnabled);
    EXPECT_EQ(m.GoalName, "Kills");
    // The order belongs to the default: 6 stands before 2, and the comparison would fail for a
    // sorted list.
    EXPECT_EQ(m.maxPlayers, (std::vector<int>{6, 2, 4, 8}));
    EXPECT_EQ(m.timeLimits, (std::vector<int>{900, 600, 1200, 300}));
}

// A malformed asset stops the load with the file and the place of the fault.
struct BadAsset {
    // The asset text that holds the fault.
    const char* json;
    // Text that both the exception and the log must contain: a path into the JSON, or, where the
    // text cannot be parsed, the end of the file name with a line number.
    const char* place;
};
// AssetWorldTest already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class GameDataErrors : public AssetWorldTest, public ::testing::WithParamInterface<BadAsset> {};

TEST_P(GameDataErrors, NamesFileAndPlace) {
    gameData(GetParam().json);
    // Caught by hand because the message is examined, not just the exception's type. If nothing is
    // thrown, FAIL() ends the test with a clear reason.
    try {
        kx_GameData::Instance();
        FAIL() << "expected an asset error";
    } catch (const engine::AssetError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("GameData.json"), std::string::npos) << what;
        EXPECT_NE(what.find(GetParam().place), std::string::npos) << what;
    }
    // The fault is logged as well as thrown, so its place can still be read in the log when a
    // caller handles the exception.
    EXPECT_TRUE(logged(engine::LogLevel::Error, GetParam().place));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameDataErrors,
    ::testing::Values(BadAsset{R"({"AllWeapons": [{"Name": "A"}, {"Damage": "lots"}]})",
                               "/AllWeapons/1/Damage"},
                      BadAsset{R"({"gameModes": [{"gameMode": "TDX"}]})", "/gameModes/0/gameMode"},
                      BadAsset{R"({"Team1Color": "#12"})", "/Team1Color"},
                      BadAsset{R"({"UseLobbyChat": 1})", "/UseLobbyChat"},
                      BadAsset{R"({"GameTeam": [{"UserName": "Admin", "Password": "hunter2"}]})",
                               "/GameTeam/0/Password"},
                      BadAsset{"{\n  \"offlineMode\": true,\n  \"GameVersion\": \n}", ".json:4:"}));

// Both misspelled keys are intended. Their values must not reach the real fields, so GameVersion
// stays at "1.0" and Damage at 0, and the warning is the one sign of the slip.
TEST_F(GameDataAsset, UnknownFieldsAreReportedAndIgnored) {
    gameData(R"({"GameVerison": "2.0", "AllWeapons": [{"Name": "Rifle", "Damge": 30}],
                 "defaultSettings": {"settingValues": [{"Name": "Audio", "valueType": "Bool", "Value": "1"}]}})");
    kx_GameData* d = kx_GameData::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GameVersion, "1.0");
    EXPECT_EQ(d->AllWeapons[0].Damage, 0);
    EXPECT_TRUE(
        logged(engine::LogLevel::Warning, "GameData.json: /GameVerison: unknown field, ignored"));
    EXPECT_TRUE(logged(engine::LogLevel::Warning, "/AllWeapons/0/Damge: unknown field, ignored"));
    // A setting's Value is a known field, so it must not be reported along with the misspelled
    // ones.
    EXPECT_FALSE(logged(engine::LogLevel::Warning, "/Value"));
}

// No asset is written here. Both calls give null, yet the log holds one error: asking again must
// not repeat the message, as code may call Instance() often.
TEST_F(GameDataAsset, MissingAssetGivesNoneAndSaysWhere) {
    EXPECT_EQ(kx_GameData::Instance(), nullptr);
    EXPECT_EQ(kx_GameData::Instance(), nullptr);
    EXPECT_EQ(world().log().count(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(logged(engine::LogLevel::Error, "GameData"));
}

TEST_F(GameDataAsset, SynchronousLoadWarnsOnceAndKeepsTheAsset) {
    gameData(R"({"GameVersion": "2.5"})");
    kx_GameData* first = kx_GameData::Instance();
    kx_GameData* second = kx_GameData::Instance();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(kx_GameData::isDataCached());
    std::size_t warnings = 0;
    // Counted by hand because logged() tells just whether a text occurs, while here the second
    // call must add no further warning.
    for (const auto& e : world().log().entries())
        if (e.text.find("GameData was cached synchronous") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1u);
}

TEST_F(GameDataAsset, AsyncLoadGivesNoneUntilDoneThenTheAsset) {
    gameData(R"({"GameVersion": "3.0"})");
    struct Loader : engine::Behaviour {};
    auto& loader = engine::GameObject::Create("loader").AddComponent<Loader>();
    // The coroutine runs up to its first wait at once, so the load is already marked as under way
    // before a frame has passed.
    loader.StartCoroutine(kx_GameData::AsyncLoadData());
    EXPECT_TRUE(kx_GameData::isCaching());
    // While the load is running, Instance() gives null rather than starting a synchronous load
    // beside it; the absent warning at the end confirms that. Callers have to cope with null until
    // the load is done.
    EXPECT_EQ(kx_GameData::Instance(), nullptr);
    world().stepFrames(3);
    EXPECT_FALSE(kx_GameData::isCaching());
    ASSERT_NE(kx_GameData::Instance(), nullptr);
    EXPECT_EQ(kx_GameData::Instance()->GameVersion, "3.0");
    EXPECT_FALSE(logged(engine::LogLevel::Warning, "cached synchronous"));
}

TEST_F(GameDataAsset, InstanceMakesOnePersistentNetworkObject) {
    gameData("{}");
    kx_GameData::Instance();
    kx_GameData::Instance();
    ASSERT_NE(kx_GameData::NexoGameObject(), nullptr);
    EXPECT_EQ(kx_GameData::NexoGameObject()->name(), "NexoGame");
    int count = 0;
    // Goes through all objects because Find could show that one exists, but not that the second
    // Instance() call made no other.
    for (const auto& go : world().objects()) count += go->name() == "NexoGame" ? 1 : 0;
    EXPECT_EQ(count, 1);
    ASSERT_NE(kx_GameData::NexoGameInstance(), nullptr);
    EXPECT_EQ(kx_GameData::NexoGameInstance(), kx_NexoNetwork::Instance());
}

TEST_F(GameDataAsset, InstanceTakesAnExistingNetworkFacade) {
    gameData("{}");
    // The facade has to exist before Instance() is called. Instance() then takes it over, and no
    // object named "NexoGame" is made beside it.
    auto& own = engine::GameObject::Create("Facade").AddComponent<kx_NexoNetwork>();
    kx_GameData::Instance();
    EXPECT_EQ(kx_GameData::NexoGameInstance(), &own);
    EXPECT_EQ(engine::GameObject::Find("NexoGame"), nullptr);
}

// The shipped configuration: one weapon of every family, the Molotov, four offered modes,
// rooms of 16 in the modes bots play.
class ShippedGameData : public WorldTest {};

TEST_F(ShippedGameData, HasEveryWeaponFamilyAndTheOfferedModes) {
    kx_GameData* d = kx_GameData::Instance();
    ASSERT_NE(d, nullptr);
    // An unknown field would quietly leave its real counterpart at the default, so a slip of the
    // pen in the shipped asset has to fail here. The check works only after Instance() has read
    // the file.
    EXPECT_FALSE(logged(engine::LogLevel::Warning, "unknown field"));
    // The loop relies on GunType counting up from 0 without gaps and on Launcher being the last. A
    // type added after it would not be checked until this bound is changed.
    for (int t = 0; t <= static_cast<int>(GunType::Launcher); ++t) {
        const bool present =
            std::any_of(d->AllWeapons.begin(), d->AllWeapons.end(),
                        [&](const kx_GunInfo& w) { return static_cast<int>(w.Type) == t; });
        EXPECT_TRUE(present) << enumName(static_cast<GunType>(t));
    }
    // An unknown name gives -1, so 0 or more means that the weapon was found.
    EXPECT_GE(d->GetWeaponID("Molotov"), 0);
    for (GameMode m : {GameMode::TDM, GameMode::FFA, GameMode::CTF, GameMode::GR}) {
        ASSERT_NE(kx_Extensions::GetModeInfo(m), nullptr);
        EXPECT_TRUE(kx_Extensions::GetModeInfo(m)->isEnabled) << enumName(m);
    }
    // CheckPlayerName answers 0 for a free name, 1 for a staff name, which needs a password, and 2
    // for a refused one. Staff names match exactly for 1; the same letters in another case give 2,
    // so nobody can pass for staff that way.
    EXPECT_EQ(d->CheckPlayerName("Admin"), 1);
    EXPECT_EQ(d->CheckPlayerName("moderator"), 2) << "a staff name in other letters is refused";
    // Bots and korvo-sim fill rooms of 16 actors.
    for (GameMode m : {GameMode::TDM, GameMode::FFA, GameMode::GR}) {
        const auto& sizes = kx_Extensions::GetModeInfo(m)->maxPlayers;
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), 16), sizes.end()) << enumName(m);
    }
    // These modes must stay in the catalogue but switched off. The ASSERT keeps the two apart:
    // null would mean that a mode was removed, and reading isEnabled would then crash.
    for (GameMode m : {GameMode::SND, GameMode::CP, GameMode::BR, GameMode::ELIM, GameMode::DM}) {
        ASSERT_NE(kx_Extensions::GetModeInfo(m), nullptr);
        EXPECT_FALSE(kx_Extensions::GetModeInfo(m)->isEnabled) << enumName(m);
    }
    auto* profile = d->RuntimeSettings();
    ASSERT_NE(profile, nullptr);
    // The names have to match to the letter, spaces included, since settings are looked up by
    // them; a renamed entry would give none and a warning when it is read.
    for (const char* name :
         {"Quality", "Anisotropic", "Antialiasing", "Audio", "Volume", "CrAberration", "Bloom",
          "SSAO", "MotionBlur", "Sensitivity", "Aim Sensitivity", "MouseH Invert", "MouseV Invert",
          "Weapon FOV", "Frame Rate", "Show Frame Rate", "Music Volume"})
        EXPECT_NE(profile->find(name), nullptr) << name;
    EXPECT_FALSE(profile->RefreshRates.empty());
}

// [SECTION] look-ups
class GameDataLookups : public AssetWorldTest {
  protected:
    // The salt differs from run to run, so the digest cannot be a fixed text: it is made first and
    // spliced into the JSON. Iterations must equal the number passed to Make, or the password
    // could not be checked against the digest. Salt and digest go in unescaped, which works as
    // long as they hold no quote or backslash.
    void SetUp() override {
        const kx_PasswordDigest admin = kx_PasswordDigest::Make("s3cret", 1000);
        gameData(R"({"AllWeapons": [{"Name": "Rifle"}, {"Name": "Pistol"}, {"Name": "Rifle"}],
                     "GameTeam": [{"UserName": "Boss[1]", "m_Role": "Admin",
                                   "Password": {"Salt": ")" +
                 admin.Salt + R"(", "Digest": ")" + admin.Digest + R"(", "Iterations": 1000}}]})");
        data = kx_GameData::Instance();
        ASSERT_NE(data, nullptr);
    }
    kx_GameData* data = nullptr;
};

// The table has rows 0 to 2, so id 3 is one past the end and gives row 0. As GetWeaponID answers
// -1 for an unknown name and GetWeapon(-1) gives the first weapon, an unchecked id quietly turns
// into a Rifle.
TEST_F(GameDataLookups, WeaponIdsOutsideTheTableGiveTheFirstWeapon) {
    EXPECT_EQ(data->GetWeapon(1).Name, "Pistol");
    EXPECT_EQ(data->GetWeapon(3).Name, "Rifle");
    // Compared by address because rows 0 and 2 are both named "Rifle", and the name alone would
    // not tell them apart.
    EXPECT_EQ(&data->GetWeapon(-1), &data->AllWeapons[0]);
    // With a name that occurs twice the first row wins, and upper and lower case differ.
    EXPECT_EQ(data->GetWeaponID("Rifle"), 0);
    EXPECT_EQ(data->GetWeaponID("rifle"), -1);
    EXPECT_EQ(data->AllWeaponStringList(), (std::vector<std::string>{"Rifle", "Pistol", "Rifle"}));
}

TEST_F(GameDataLookups, PlayerNamesAndStaffPasswords) {
    // Names travel in "|", "," and "&" separated texts and are chat ids.
    for (std::string_view bad :
         {"a[b", "x{y", "a,b", "a|b", "a&b", "a/b", "a:b", "tab\tname", "line\nbreak", "del\x7f",
          "c1\xc2\x85"
          "control"}) {
        // The last name holds the bytes C2 85, UTF-8 for the control character U+0085. Its literal
        // is split because the "c" of "control" would otherwise be read as another hex digit.
        // "Zoë_9" below also has a two-byte character and must pass, so refusing whatever lies
        // outside ASCII would be wrong.
        EXPECT_EQ(data->CheckPlayerName(bad), 2) << bad;
        EXPECT_FALSE(kx_GameData::IsAllowedPlayerName(bad)) << bad;
    }
    for (std::string_view good : {"Ana", "Guest 42", "Zoë_9", "a-b.c"}) {
        EXPECT_EQ(data->CheckPlayerName(good), 0) << good;
        EXPECT_TRUE(kx_GameData::IsAllowedPlayerName(good)) << good;
    }
    EXPECT_EQ(data->CheckPlayerName("Boss[1]"), 1);  // staff, although it has a "["
    // A wrong password leaves CurrentTeamUser empty, and so does a name that is not on the staff
    // list, even with a password that fits somebody else.
    EXPECT_FALSE(data->CheckPasswordUse("Boss[1]", "wrong"));
    EXPECT_FALSE(data->CurrentTeamUser.has_value());
    EXPECT_FALSE(data->CheckPasswordUse("Nobody", "s3cret"));
    EXPECT_TRUE(data->CheckPasswordUse("Boss[1]", "s3cret"));
    ASSERT_TRUE(data->CurrentTeamUser.has_value());
    EXPECT_EQ(data->CurrentTeamUser->m_Role, Role::Admin);
    // Checking a name has a side effect: an ordinary name clears the staff user who signed in
    // before, so that the role does not pass on to the next name.
    EXPECT_EQ(data->CheckPlayerName("Ana"), 0);
    EXPECT_FALSE(data->CurrentTeamUser.has_value());
}

TEST_F(GameDataLookups, RolePrefixIsTheClanOnceSignedInAndIsKept) {
    EXPECT_EQ(data->RolePrefix(), "");
    std::optional<std::string> clan;
    // The source looks at clan whenever it is called, so assigning to clan below plays the part of
    // signing in and of changing clans.
    kx_GameData::SetClanNameSource([&] { return clan; });
    EXPECT_EQ(data->RolePrefix(), "");
    clan = "WOLF";
    EXPECT_EQ(data->RolePrefix(), "[WOLF]");
    clan = "BEAR";
    // The first clan found is kept, so a later change does not show. The empty prefix before that
    // was not kept, or "WOLF" could never have appeared.
    EXPECT_EQ(data->RolePrefix(), "[WOLF]");
}

// Coins are whole multiples of CoinScoreValue, 1000 by default: 2500 gives 2 and the remaining 500
// count for nothing. Negative scores give 0 rather than taking coins away, and a CoinScoreValue of
// 0 also gives 0 instead of dividing by zero. Time played earns 3 points a unit by default, so 10
// units give 30.
TEST(ScoreAndCoins, RewardsAndCoinsPerScore) {
    kx_GameData::VirtualCoin coins;
    EXPECT_EQ(coins.GetCoinsPerScore(999), 0);
    EXPECT_EQ(coins.GetCoinsPerScore(2500), 2);
    EXPECT_EQ(coins.GetCoinsPerScore(0), 0);
    EXPECT_EQ(coins.GetCoinsPerScore(-5), 0);
    coins.CoinScoreValue = 0;
    EXPECT_EQ(coins.GetCoinsPerScore(5000), 0);
    kx_GameData::ScoreRewards rewards;
    EXPECT_EQ(rewards.GetScorePerTimePlayed(10), 30);
    rewards.ScorePerTimePlayed = 0;
    EXPECT_EQ(rewards.GetScorePerTimePlayed(10), 0);
}

// Coins live in the preferences and not in the asset, so a plain world is enough.
class CoinStore : public WorldTest {};

TEST_F(CoinStore, CoinsAreKeptPerUserUnderTheStoredNickName) {
    engine::PlayerPrefs::SetString(PropertiesKeys::PlayerName, "Ana");
    kx_GameData::VirtualCoin coins;
    EXPECT_EQ(coins.LoadCoins("ana@mail"), 1000);
    // SetCoins adds its argument to the balance and does not replace it: 1000 at the start and 250
    // make 1250, and -50 then leaves 1200.
    coins.SetCoins(250, "ana@mail");
    // The key holds both the user and the stored nickname, so a changed nickname leads to another
    // balance. That is why PlayerName is set first.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("ana@mail.Ana.korvo.coins"), 1250);
    coins.SetCoins(-50, "ana@mail");
    EXPECT_EQ(coins.LoadCoins("ana@mail"), 1200);
    EXPECT_EQ(coins.LoadCoins("bob@mail"), 1000);
}

// An option number is brought into the range of the list: 7 gives the last goal, 200, and -1 the
// first, 50. With an empty list the value is 0; GetGoalName then leaves the number out, while
// GetGoalFullName still writes it.
TEST(GameModeGoals, OptionsPastTheEndTakeTheLast) {
    GameModeSettings m;
    EXPECT_EQ(m.GetGoalValue(7), 200);
    EXPECT_EQ(m.GetGoalValue(1), 100);
    EXPECT_EQ(m.GetGoalValue(-1), 50);
    EXPECT_EQ(m.GetGoalName(0), "50 Kills");
    EXPECT_EQ(m.GetGoalFullName(3), "200 Kills");
    m.GameGoalsOptions.clear();
    m.GoalName = "Points";
    EXPECT_EQ(m.GetGoalValue(0), 0);
    EXPECT_EQ(m.GetGoalName(0), "Points");
    EXPECT_EQ(m.GetGoalFullName(0), "0 Points");
}

TEST(GameTexts, TextsReadExactlyAndTheBotNamesAreComplete) {
    EXPECT_EQ(kx_GameTexts::PickUpWeapon, "Press [E] for pick up <color=#70ABFF>{0}</color>");
    EXPECT_EQ(kx_GameTexts::DisconnectCause,
              "<size=25><b>OPPS!</b></size>\nCOULD NOT CONNECT TO THE SERVER.\nCAUSE: {0}");
    EXPECT_EQ(kx_GameTexts::AntiStropicOptions[2], "Force Enable");
    // The positions checked pin down the order of the list as well as its length. The set drops
    // duplicates, so equal sizes mean that no name occurs twice.
    const auto& names = kx_GameTexts::RandomNames;
    EXPECT_EQ(names.size(), 87u);
    EXPECT_EQ(names[0], "John");
    EXPECT_EQ(names[6], "Benjamin");
    EXPECT_EQ(names[84], "Calvin");
    EXPECT_EQ(names[86], "Bill");
    std::set<std::string_view> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
}

// Two digests of the same password differ because their salts do, so digests cannot be compared
// with each other; Matches is the way to check a password.
TEST(PasswordDigest, SaltedAndCheckedByDigest) {
    const kx_PasswordDigest a = kx_PasswordDigest::Make("pw", 1000);
    const kx_PasswordDigest b = kx_PasswordDigest::Make("pw", 1000);
    EXPECT_NE(a.Salt, b.Salt);
    EXPECT_NE(a.Digest, b.Digest);
    EXPECT_TRUE(a.Matches("pw"));
    EXPECT_FALSE(a.Matches("pW"));
    EXPECT_FALSE(a.Matches(""));
    kx_PasswordDigest broken = a;
    // A damaged digest has to give a plain "no match" and not an exception, since it may come from
    // an asset edited by hand.
    broken.Digest = "zz";
    EXPECT_FALSE(broken.Matches("pw"));
    EXPECT_FALSE(kx_PasswordDigest{}.Matches(""));
}

}  // namespace
