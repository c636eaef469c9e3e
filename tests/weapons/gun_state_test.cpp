// The gun between shots: fire modes, aim, the upper-body state, spread, grenades and the
// touch fire button, and the load-time checks of the authored weapon data.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/kx_event_handler.h"
#include "platform/engine/resources.h"
#include "weapons/kx_projectile.h"
#include "weapons/kx_weapon_bob.h"
#include "weapons_fixture.h"

using namespace weapons_test;

namespace {

// Drives one gun in a single world through scripted input and stepped frames, then reads the gun,
// the fake owner, the HUD and the crosshair. Gun tests start with equip(), which returns a weapon
// already drawn, and then alternate input with step() for frame-exact checks or stepFor() for
// waits. Two tables feed parameterized tests, one with a row per fire-mode change and one with a
// row per rejected data field. The data tests build no weapon scene: they hand JSON straight to
// the loaders or open a world of their own on the repository's assets.
struct ModeCase {
    GunType from;
    bool canAuto, canSemi, canSingle;
    GunType to;
    const char* label;
};

// WeaponWorld is already a ::testing::Test, so only the parameter interface is mixed in;
// TestWithParam would bring in a second Test base.
class FireMode : public WeaponWorld, public ::testing::WithParamInterface<ModeCase> {};

}  // namespace

TEST_P(FireMode, KeyBCyclesToTheNextAllowedMode) {
    const ModeCase& c = GetParam();
    kx_Gun& gun = equip("Burst Rifle");
    // Starting mode and permissions are forced on the same rifle, so a row does not depend on how
    // that weapon was authored.
    gun.SetWeaponType(c.from);
    gun.CanAuto = c.canAuto;
    gun.CanSemi = c.canSemi;
    gun.CanSingle = c.canSingle;
    input().tap(engine::KeyCode::B);
    step(3);
    EXPECT_EQ(gun.WeaponType(), c.to);
    EXPECT_EQ(hud->fireTypeText(), c.label);
}

// The rows follow one cycle, Machinegun to Burst to Pistol and back to Machinegun, skipping modes
// that are not allowed. CanAuto guards Machinegun, CanSemi guards Burst and CanSingle guards
// Pistol. From Burst with CanSingle off, Pistol is passed over and the result is Machinegun; with
// only the current mode allowed, the key leaves it as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, FireMode,
    ::testing::Values(ModeCase{GunType::Burst, true, true, true, GunType::Pistol, "SINGLE"},
                      ModeCase{GunType::Burst, true, true, false, GunType::Machinegun, "AUTO"},
                      ModeCase{GunType::Burst, false, true, false, GunType::Burst, "SEMI"},
                      ModeCase{GunType::Pistol, true, true, true, GunType::Machinegun, "AUTO"},
                      ModeCase{GunType::Pistol, false, true, true, GunType::Burst, "SEMI"},
                      ModeCase{GunType::Machinegun, true, true, true, GunType::Burst, "SEMI"},
                      ModeCase{GunType::Machinegun, true, false, true, GunType::Pistol, "SINGLE"},
                      ModeCase{GunType::Machinegun, true, false, false, GunType::Machinegun,
                               "AUTO"}));

TEST_F(WeaponWorld, ChosenFireModeSticksForTheWeaponInThisWorldOnly) {
    kx_Gun& gun = equip("Assault Rifle");
    input().tap(engine::KeyCode::B);
    step(3);
    ASSERT_EQ(gun.WeaponType(), GunType::Burst);
    // The choice is written back to this world's weapon table as well as to the gun.
    EXPECT_EQ(kx_GameData::Instance()->GetWeapon(gun.GunID).Type, GunType::Burst);
    // Another client in the same process reads its own table.
    engine::World other(options(8));
    {
        // Instance() answers for the world whose scope is current, so the same call reads another
        // table inside this block.
        engine::World::Scope scope(other);
        EXPECT_EQ(kx_GameData::Instance()->GetWeapon(gun.GunID).Type, GunType::Machinegun);
    }
    // And the asset itself is unchanged.
    const auto& asset = engine::Resources::of(world()).loadJson("GameData");
    // GunID doubles as the index into AllWeapons, which is why it can address the raw JSON
    // directly.
    EXPECT_EQ(asset["AllWeapons"][gun.GunID]["Type"], "Machinegun");
}

TEST_F(WeaponWorld, AimMovesTheWeaponZoomsAndTellsTheHub) {
    kx_Gun& gun = equip("Assault Rifle");
    int changes = 0;
    bool last = false;
    auto heard = [&](bool aiming) {
        ++changes;
        last = aiming;
    };
    auto listener = kx_Delegate<bool>::Of(heard);
    // The lambda writes to locals of this test, so the same listener is kept in a variable and
    // removed again before they go out of scope.
    kx_EventHandler::onLocalAimChanged += listener;
    input().mouseButtonDown(1);
    stepFor(1.0f);
    EXPECT_TRUE(gun.isAiming);
    EXPECT_NEAR(engine::Vector3::Distance(gun.transform().localPosition(), gun.AimPosition), 0,
                0.01f);
    EXPECT_NEAR(owner->camera->fieldOfView, gun.aimZoom, 0.5f);
    EXPECT_EQ(owner->fpState, PlayerFPState::Aiming);
    EXPECT_TRUE(crosshair->isAiming);
    input().mouseButtonUp(1);
    stepFor(1.0f);
    kx_EventHandler::onLocalAimChanged -= listener;
    // The press reports true and the release reports false, which makes two calls over about two
    // seconds of frames and leaves last at false.
    EXPECT_EQ(changes, 2) << "once per change, not per frame";
    EXPECT_FALSE(last);
    EXPECT_NEAR(owner->camera->fieldOfView, 60.0f, 0.5f);
}

TEST_F(WeaponWorld, UpperBodyStateFollowsFiringAimingReloadingAndRunning) {
    kx_Gun& gun = equip("Assault Rifle");
    holdFire();
    step(3);
    EXPECT_EQ(owner->fpState, PlayerFPState::Firing);
    // Fire is still held here, so adding aim must give the combined state rather than replace
    // Firing with Aiming.
    input().mouseButtonDown(1);
    step(3);
    EXPECT_EQ(owner->fpState, PlayerFPState::FireAiming);
    releaseFire();
    input().mouseButtonUp(1);
    step(3);
    EXPECT_EQ(owner->fpState, PlayerFPState::Idle);
    gun.bulletsLeft = 5;
    gun.Reload(0.0f);
    step(3);
    EXPECT_EQ(owner->fpState, PlayerFPState::Reloading);
    // Lets the reload run out first, so that the running state is checked on its own.
    stepFor(3.0f);
    // The fake owner has no movement behind it; the test sets the state by hand and the gun has to
    // pick it up on the next frames.
    owner->state = PlayerState::Running;
    step(2);
    EXPECT_EQ(owner->fpState, PlayerFPState::Running);
    EXPECT_FALSE(gun.CanAiming());
    EXPECT_FALSE(gun.CanReload());
}

TEST_F(WeaponWorld, SpreadGrowsPerFrameWhileFiringHalfAsFastCrouchedAndFalls) {
    kx_Gun& gun = equip("Assault Rifle");
    const engine::Vector2 range = gun.spreadMinMax;
    EXPECT_FLOAT_EQ(gun.spread, range.x);
    gun.bulletsLeft = 1000;  // no reload in the middle
    holdFire();
    step(1);
    const float first = gun.spread;
    // The whole spreadPerSecond is added on each firing frame, without scaling by frame time: one
    // frame gives the minimum plus one step, and ten more give the minimum plus eleven.
    EXPECT_NEAR(first, range.x + gun.spreadPerSecond, 1e-4f);
    step(10);
    EXPECT_NEAR(gun.spread, first + 10 * gun.spreadPerSecond, 1e-4f) << "per frame";
    stepFor(3.0f);
    EXPECT_FLOAT_EQ(gun.spread, range.y) << "clamped at the maximum";
    releaseFire();
    stepFor(1.0f);
    EXPECT_FLOAT_EQ(gun.spread, range.x);
    owner->crouching = true;
    stepFor(0.5f);
    // The minimum itself is halved, so a crouched gun at rest settles below range.x, the floor it
    // keeps when standing.
    EXPECT_FLOAT_EQ(gun.spread, range.x * 0.5f) << "crouching halves the floor";
    holdFire();
    // One firing frame passes before the sample, so the four measured frames all lie inside the
    // growth phase. At half rate they add 4 * 0.5 = 2 full steps.
    step(1);
    const float before = gun.spread;
    step(4);
    EXPECT_NEAR(gun.spread, before + 4 * gun.spreadPerSecond * 0.5f, 1e-4f);
    releaseFire();
}

TEST_F(WeaponWorld, GrenadeLeavesAfterItsDelayAndNeverFromAnEmptyHand) {
    kx_Gun& gun = equip("Frag Grenade");
    ASSERT_EQ(gun.bulletsLeft, 1);
    tapFire();
    step(3);
    // Three frames are shorter than the delay, so the tap has started a throw but nothing has left
    // the hand.
    EXPECT_EQ(owner->grenades, 0) << "released only after DelayFire";
    // The extra tenth of a second carries the wait safely past the delay, whatever value the
    // weapon was authored with.
    stepFor(gun.DelayFire + 0.1f);
    EXPECT_EQ(owner->grenades, 1);
    EXPECT_EQ(gun.bulletsLeft, 0);
    EXPECT_EQ(world().findObjectsOfType<kx_Projectile>().size(), 1u);
    // The magazine refills from the spare after the throw clip.
    stepFor(3.0f);
    EXPECT_EQ(gun.bulletsLeft, 1);
    EXPECT_EQ(gun.numberOfClips, 1);
    gun.bulletsLeft = 0;
    gun.numberOfClips = 0;
    // Calls the throw directly, so the refusal must come from the method itself and not from the
    // input handling before it. The wait that follows would let a delayed release show up; the
    // counts must stay at 1, 0 and 0, never going negative.
    gun.GrenadeFire(false);
    stepFor(2.0f);
    EXPECT_EQ(owner->grenades, 1);
    EXPECT_EQ(gun.bulletsLeft, 0);
    EXPECT_EQ(gun.numberOfClips, 0);
}

TEST_F(WeaponWorld, TouchFireButtonDoesNotFireFromAnEmptyMagazine) {
    world().setTouch(true);
    kx_Gun& gun = equip("Service Pistol");
    gun.bulletsLeft = 1;
    gun.OnFire();
    EXPECT_EQ(owner->shots.size(), 1u);
    // Time passes after the first shot so that the next calls are not merely too early; the empty
    // magazine is what should stop them.
    stepFor(0.5f);
    gun.OnFire();
    gun.OnFire();
    EXPECT_EQ(owner->shots.size(), 1u);
    EXPECT_EQ(gun.bulletsLeft, 0);
}

// [SECTION] load-time checks of the authored data

namespace {

// One authored value that must be refused, with a fragment of the message the loader has to give
// for it.
struct BadField {
    const char* field;
    nlohmann::json value;
    const char* message;
};

class WeaponDataCheck : public ::testing::TestWithParam<BadField> {};

// A weapon's id is its place in this list: Rifle is 0, Frag is 1 and Tube is 2. The templates
// below refer to these numbers through GunID.
kx_GameData tableOf() {
    return kx_GameData::FromJson(nlohmann::json::parse(R"({"AllWeapons": [
        {"Name": "Rifle", "Type": "Machinegun", "FireRate": 0.1, "ReloadTime": 2},
        {"Name": "Frag", "Type": "Grenade", "FireRate": 1, "ReloadTime": 1},
        {"Name": "Tube", "Type": "Launcher", "FireRate": 2, "ReloadTime": 4}]})"),
                                 "GameData.json");
}

// A small template for weapon 0 that each row spoils in one place. The clips object is present so
// that InsertSpeed has somewhere to go.
nlohmann::json validRifle() {
    return nlohmann::json::parse(
        R"({"Name": "Rifle", "GunID": 0, "bulletsPerClip": 30, "clips": {"InsertSpeed": 1}})");
}

}  // namespace

TEST_P(WeaponDataCheck, RefusesNamingWeaponAndField) {
    const BadField& c = GetParam();
    nlohmann::json weapon = validRifle();
    nlohmann::json gameData = nlohmann::json::parse(R"({"AllWeapons": [
        {"Name": "Rifle", "Type": "Machinegun", "FireRate": 0.1, "ReloadTime": 2}]})");
    const std::string field = c.field;
    // The fields live in three places: FireRate and ReloadTime in the game data table, InsertSpeed
    // under the template's clips, and the others at the top level of the template.
    if (field == "FireRate" || field == "ReloadTime")
        gameData["AllWeapons"][0][field] = c.value;
    else if (field == "InsertSpeed")
        weapon["clips"][field] = c.value;
    else
        weapon[field] = c.value;
    // Built outside the try block, so a bad FireRate or ReloadTime must pass here and be refused
    // only when the templates are checked against the table.
    const kx_GameData table = kx_GameData::FromJson(gameData, "GameData.json");
    try {
        kx_WeaponTemplates::FromJson({{"Weapons", {weapon}}}, "WeaponTemplates.json", table);
        FAIL() << "accepted " << field;
    } catch (const engine::AssetError& e) {
        const std::string what = e.what();
        // Read after the change, so the row that spoils Name expects "(Pistol)" in the message,
        // not "(Rifle)".
        const std::string name = "(" + weapon["Name"].get<std::string>() + ")";
        EXPECT_NE(what.find(name), std::string::npos) << what;
        EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
}

// Most values sit just outside the allowed range, such as 0 where at least 1 is needed. The braces
// {3, 1} become a JSON array whose minimum exceeds its maximum, and GunID 7 lies beyond a table
// with one entry.
INSTANTIATE_TEST_SUITE_P(
    Table, WeaponDataCheck,
    ::testing::Values(BadField{"bulletsPerClip", 0, "bulletsPerClip must be at least 1"},
                      BadField{"FireRate", 0, "FireRate must be above 0"},
                      BadField{"ReloadTime", -1, "ReloadTime must not be negative"},
                      BadField{"InsertSpeed", 0, "InsertSpeed must be above 0"},
                      BadField{"pelletsPerShot", 0, "pelletsPerShot must be at least 1"},
                      BadField{"roundsPerBurst", 0, "roundsPerBurst must be at least 1"},
                      BadField{"spreadMinMax", {3, 1}, "spreadMinMax minimum must not be above"},
                      BadField{"GunID", 7, "GunID must name a weapon of the weapon table"},
                      BadField{"Name", "Pistol", "Name must be the weapon table's name"}));

TEST(WeaponData, ExplosiveWeaponsNeedARadius) {
    const kx_GameData table = tableOf();
    const auto refuse = [&](const char* json, const char* field) {
        try {
            kx_WeaponTemplates::FromJson(nlohmann::json::parse(json), "W.json", table);
            ADD_FAILURE() << "accepted " << json;
        } catch (const engine::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
        }
    };
    // A grenade keeps its radius under projectile, while the launcher below has it on the weapon
    // itself, so the two messages name different paths.
    refuse(R"({"Weapons": [{"Name": "Frag", "GunID": 1, "projectile": {"explosionRadius": 0}}]})",
           "(Frag): projectile/explosionRadius must be above 0");
    refuse(R"({"Weapons": [{"Name": "Tube", "GunID": 2, "explosionRadius": -2}]})",
           "(Tube): explosionRadius must be above 0");
    // The same two templates load once their radii are positive, which shows that the radius alone
    // caused the refusals. They are listed as 2 then 1, so file order need not follow the ids.
    EXPECT_NO_THROW(kx_WeaponTemplates::FromJson(
        nlohmann::json::parse(R"({"Weapons": [{"Name": "Tube", "GunID": 2, "explosionRadius": 8},
            {"Name": "Frag", "GunID": 1, "projectile": {"explosionRadius": 12}}]})"),
        "W.json", table));
}

TEST(WeaponData, AuthoredTableLoadsAndCoversEveryWeapon) {
    engine::WorldOptions o = engine::WorldOptions::ForTest("weapon-data");
    o.assetsDir = repoAssets();
    engine::World world(o);
    // The scope must be entered before the Instance() calls, since they look up the current
    // world's data.
    engine::World::Scope scope(world);
    const kx_WeaponTemplates& templates = kx_WeaponTemplates::Instance();
    const kx_GameData& data = *kx_GameData::Instance();
    // Equal sizes together with a hit for each id rule out both missing and surplus templates.
    ASSERT_EQ(templates.Weapons.size(), data.AllWeapons.size());
    for (std::size_t id = 0; id < data.AllWeapons.size(); ++id)
        EXPECT_NE(templates.Find(static_cast<int>(id)), nullptr) << data.AllWeapons[id].Name;
    // The knife never runs dry in a match.
    const kx_WeaponTemplate* knife = templates.Find("Combat Knife");
    ASSERT_NE(knife, nullptr);
    EXPECT_TRUE(knife->HaveInfinityAmmo);
}

TEST(WeaponData, BobSettingsComeFromTheirAsset) {
    engine::WorldOptions o = engine::WorldOptions::ForTest("bob-settings");
    o.assetsDir = repoAssets();
    engine::World world(o);
    engine::World::Scope scope(world);
    const auto& asset = engine::Resources::of(world).loadJson("WeaponBobSettings");
    // Compared with the asset's own value instead of a fixed number, so retuning the bob does not
    // break the test.
    EXPECT_FLOAT_EQ(kx_WeaponBobSettings::Instance().RunEulerZAmount,
                    asset["RunEulerZAmount"].get<float>());
}

TEST_F(WeaponWorld, ASwitchAwayInTheMiddleOfABurstOrAThrowDoesNotJamTheWeapon) {
    for (const char* name : {"Burst Rifle", "Frag Grenade"}) {
        kx_Gun& gun = equip(name);
        tapFire();
        step(3);
        gun.gameObject().SetActive(false);  // put away before the burst or throw ends
        stepFor(2.0f);
        // Rifle rounds and throws are counted separately on the owner, so their sum serves both
        // weapons. The owner is shared by both passes, hence a comparison with the count before
        // and not with zero.
        const std::size_t before = owner->shots.size() + static_cast<std::size_t>(owner->grenades);
        gun.gameObject().SetActive(true);
        stepFor(1.0f);
        tapFire();
        stepFor(1.5f);
        EXPECT_GT(owner->shots.size() + static_cast<std::size_t>(owner->grenades), before) << name;
        // Put away so that the next pass's click reaches only the newly equipped weapon.
        gun.gameObject().SetActive(false);
    }
}
