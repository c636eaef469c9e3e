// Reloads per magazine and per bullet, counted in bullets or in magazines, interrupted by a
// switch-away, cancelled by a press, and with infinite ammunition; ammunition pickups.
#include <gtest/gtest.h>

#include <limits>

#include "core/kx_event_handler.h"
#include "weapons/kx_weapon_animation.h"
#include "weapons_fixture.h"

using namespace weapons_test;

namespace {

// What disturbs the reload in the middle: nothing, putting the gun away and taking it out again,
// or a press of the fire button.
enum class Interruption { None, SwitchAway, CancelPress };

// One reload from start to end: the gun's state before it, what interrupts it, and the rounds in
// the magazine and the spare that must be there afterwards.
struct ReloadCase {
    const char* name;
    const char* weapon;
    AmmunitionType ammo;
    bool infinite;
    Interruption interruption;
    int bulletsLeft;
    int spareBefore;  // bullets (Bullets) or magazines (Clips)
    int magazineAfter;
    int spareAfter;
};

std::ostream& operator<<(std::ostream& os, const ReloadCase& c) { return os << c.name; }

class Reload : public WeaponWorld, public ::testing::WithParamInterface<ReloadCase> {};

}  // namespace

TEST_P(Reload, EndsWithTheRightMagazineAndSpare) {
    const ReloadCase& c = GetParam();
    kx_Gun& gun = equip(c.weapon);
    // These fields are written after equip because set-up turns spare magazines into bullets. Set
    // earlier, the row's spare would be converted and no longer mean what the row says.
    gun.AmmoType = c.ammo;
    gun.HaveInfinityAmmo = c.infinite;
    gun.bulletsLeft = c.bulletsLeft;
    gun.numberOfClips = c.spareBefore;
    ASSERT_TRUE(gun.CanReload());
    gun.Reload(0.2f);
    // The interruption must fall inside the reload, which the ASSERT below makes sure of. For the
    // shotgun this moment also fixes the cancelled row: the reload ends with one shell in, 2 to 3,
    // and one spent, 24 to 23.
    stepFor(0.9f);
    ASSERT_TRUE(gun.isReloading);
    switch (c.interruption) {
        case Interruption::SwitchAway:
            gun.DisableWeapon(false);
            gun.gameObject().SetActive(false);
            // inReloadMode has to outlive the switch, as it is what tells the gun on its return
            // that a reload is still owed. With isReloading cleared, that reload can start again
            // and end with the same counts as an undisturbed one.
            EXPECT_TRUE(gun.inReloadMode);
            EXPECT_FALSE(gun.isReloading) << "a stale flag would block the resumed reload";
            stepFor(1.0f);
            gun.gameObject().SetActive(true);
            break;
        case Interruption::CancelPress:
            tapFire();
            break;
        case Interruption::None:
            break;
    }
    // Long enough for the slowest row to finish, including a reload that starts over after the gun
    // comes back.
    stepFor(8.0f);
    EXPECT_FALSE(gun.isReloading);
    EXPECT_FALSE(gun.inReloadMode);
    EXPECT_EQ(gun.bulletsLeft, c.magazineAfter);
    EXPECT_EQ(gun.numberOfClips, c.spareAfter);
    EXPECT_TRUE(gun.CanFire());
}

// Counted in bullets, a reload costs what is missing: 10 of 30 takes 20, so 120 becomes 100; with
// only 7 spare it ends at 17 and 0. Counted in magazines, it costs one however many rounds are
// missing, also for the shotgun that loads shell by shell: 4 becomes 3. Infinite ammunition fills
// the gun and leaves the spare as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, Reload,
    ::testing::Values(
        // Whole magazine: mag 30.
        ReloadCase{"bullets_magazine", "Assault Rifle", AmmunitionType::Bullets, false,
                   Interruption::None, 10, 120, 30, 100},
        ReloadCase{"bullets_magazine_short_spare", "Assault Rifle", AmmunitionType::Bullets, false,
                   Interruption::None, 10, 7, 17, 0},
        ReloadCase{"bullets_magazine_switched_away", "Assault Rifle", AmmunitionType::Bullets,
                   false, Interruption::SwitchAway, 10, 120, 30, 100},
        ReloadCase{"bullets_magazine_infinite", "Assault Rifle", AmmunitionType::Bullets, true,
                   Interruption::None, 10, 120, 30, 120},
        ReloadCase{"clips_magazine", "Assault Rifle", AmmunitionType::Clips, false,
                   Interruption::None, 10, 4, 30, 3},
        ReloadCase{"clips_magazine_switched_away", "Assault Rifle", AmmunitionType::Clips, false,
                   Interruption::SwitchAway, 10, 4, 30, 3},
        ReloadCase{"clips_magazine_infinite", "Assault Rifle", AmmunitionType::Clips, true,
                   Interruption::None, 10, 4, 30, 4},
        // Per bullet: shotgun of 6, 0.5 s per shell.
        ReloadCase{"bullets_per_bullet", "Pump Shotgun", AmmunitionType::Bullets, false,
                   Interruption::None, 2, 24, 6, 20},
        ReloadCase{"bullets_per_bullet_cancelled", "Pump Shotgun", AmmunitionType::Bullets, false,
                   Interruption::CancelPress, 2, 24, 3, 23},
        ReloadCase{"bullets_per_bullet_switched_away", "Pump Shotgun", AmmunitionType::Bullets,
                   false, Interruption::SwitchAway, 2, 24, 6, 20},
        ReloadCase{"bullets_per_bullet_infinite", "Pump Shotgun", AmmunitionType::Bullets, true,
                   Interruption::None, 2, 24, 6, 24},
        ReloadCase{"clips_per_bullet", "Pump Shotgun", AmmunitionType::Clips, false,
                   Interruption::None, 2, 4, 6, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponWorld, PerBulletReloadTakesOpeningInsertsAndClosing) {
    kx_Gun& gun = equip("Pump Shotgun");
    const kx_WeaponAnimation& anim = *gun.weaponAnimation();
    gun.bulletsLeft = 2;
    gun.Reload(0.0f);
    // The loop below runs for at least 0.05 s, so it can't stop at once if isReloading isn't set
    // yet in the first frames.
    const float start = now();
    while (gun.isReloading || now() - start < 0.05f) step(1);
    // Four inserts, because 2 of 6 shells are loaded. At 0.5 s per shell they take 2 s, with the
    // opening and closing clips added once each and not per shell.
    const float expected =
        anim.StartReloadAnim.length + 4 * anim.InsertSpeed + anim.AfterReloadAnim.length;
    EXPECT_NEAR(now() - start, expected, 0.05f);
    EXPECT_EQ(gun.bulletsLeft, 6);
}

TEST_F(WeaponWorld, SetupCountsSpareMagazinesAsBullets) {
    kx_Gun& gun = equip("Assault Rifle");
    // Authored 4 spare magazines of 30: 120 spare bullets once set up.
    EXPECT_EQ(gun.numberOfClips, 120);
    // Only the 20 missing rounds may be taken from the 120, which shows that the converted spare
    // is really spent as bullets.
    gun.bulletsLeft = 10;
    gun.Reload(0.0f);
    stepFor(gun.Info().ReloadTime + 0.5f);
    EXPECT_EQ(gun.bulletsLeft, 30);
    EXPECT_EQ(gun.numberOfClips, 100);
}

TEST_F(WeaponWorld, AddBulletSpendsNothingWithInfiniteAmmunition) {
    kx_Gun& gun = equip("Pump Shotgun");
    gun.bulletsLeft = 2;
    gun.HaveInfinityAmmo = true;
    gun.AddBullet(1);
    EXPECT_EQ(gun.bulletsLeft, 3);
    EXPECT_EQ(gun.numberOfClips, 24);
    // The same call now has to pay: the shell still goes in, and the spare drops from 24 to 23.
    gun.HaveInfinityAmmo = false;
    gun.AddBullet(1);
    EXPECT_EQ(gun.numberOfClips, 23);
}

TEST_F(WeaponWorld, InfiniteAmmunitionMultipliesTheSpareOnceOnly) {
    kx_Gun& gun = equip("Assault Rifle");
    // 4 x 30 gives the 120 expected below.
    gun.numberOfClips = 4;  // as if counted in magazines before the switch
    gun.SetInifinityAmmo(true);
    EXPECT_EQ(gun.numberOfClips, 120);
    gun.SetInifinityAmmo(true);
    EXPECT_EQ(gun.numberOfClips, 120) << "a second call must not multiply again";
    gun.SetInifinityAmmo(false);
    EXPECT_EQ(gun.numberOfClips, 120) << "turning it off must not multiply";
    // Turning the mode off allows the next call to multiply again. Here 100,000,000 x 30 is 3
    // billion, above the int limit of 2,147,483,647, so the result has to stop at that limit.
    gun.numberOfClips = 100'000'000;
    gun.SetInifinityAmmo(true);
    EXPECT_EQ(gun.numberOfClips, std::numeric_limits<int>::max()) << "saturated, not wrapped";
    EXPECT_EQ(gun.bulletsLeft, gun.bulletsPerClip);
}

// One ammunition pickup: what the gun holds, what the box offers, the spare that must result and
// the notice the player should see.
struct PickupCase {
    const char* name;
    const char* weapon;
    AmmunitionType ammo;
    int spareBefore;
    int bullets, projectiles, gunID;  // gunID -2: this weapon's own id
    int spareAfter;
    const char* notice;  // "" for none
};
std::ostream& operator<<(std::ostream& os, const PickupCase& c) { return os << c.name; }
class AmmoPickup : public WeaponWorld, public ::testing::WithParamInterface<PickupCase> {};

TEST_P(AmmoPickup, AddsWithinTheCap) {
    const PickupCase& c = GetParam();
    kx_Gun& gun = equip(c.weapon);
    gun.AmmoType = c.ammo;
    gun.numberOfClips = c.spareBefore;
    kx_EventHandler::OnAmmo(c.bullets, c.projectiles, c.gunID == -2 ? gun.GunID : c.gunID);
    EXPECT_EQ(gun.numberOfClips, c.spareAfter);
    if (*c.notice) {
        ASSERT_FALSE(hud->notices().empty());
        EXPECT_EQ(hud->notices().back().text, c.notice);
    } else {
        // Also fails if a notice was shown while the weapon was being equipped, so these rows need
        // a silent set-up.
        EXPECT_TRUE(hud->notices().empty());
    }
}

// The notice gives the real change, not the size of the box: 230 + 120 stops at 240, so it says
// 10. A loss is cut at zero, 10 - 50 becoming 0, and shows as "+-10" because the plus sign is
// fixed. Counted in magazines, 95 rounds make 3 whole ones, so 3 becomes 6, and 7 + 4 stops at 8.
// Grenades take the projectile count and ignore the bullets.
INSTANTIATE_TEST_SUITE_P(
    Table, AmmoPickup,
    ::testing::Values(
        // Cap 30 x 8 = 240.
        PickupCase{"adds_to_the_cap", "Assault Rifle", AmmunitionType::Bullets, 230, 120, 0, -1,
                   240, "+10 Assault Rifle Bullets"},
        PickupCase{"for_this_gun", "Assault Rifle", AmmunitionType::Bullets, 100, 30, 0, -2, 130,
                   "+30 Assault Rifle Bullets"},
        PickupCase{"for_another_gun", "Assault Rifle", AmmunitionType::Bullets, 100, 30, 0, 5, 100,
                   ""},
        PickupCase{"negative_never_below_zero", "Assault Rifle", AmmunitionType::Bullets, 10, -50,
                   0, -1, 0, "+-10 Assault Rifle Bullets"},
        PickupCase{"grenades_take_projectiles", "Frag Grenade", AmmunitionType::Bullets, 2, 30, 2,
                   -1, 4, "+2 Frag Grenade"},
        PickupCase{"magazines_when_counting_clips", "Assault Rifle", AmmunitionType::Clips, 3, 95,
                   0, -1, 6, ""},
        PickupCase{"magazines_capped", "Assault Rifle", AmmunitionType::Clips, 7, 120, 0, -1, 8,
                   ""},
        PickupCase{"knives_take_nothing", "Combat Knife", AmmunitionType::Bullets, 5, 30, 2, -1, 5,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponWorld, PickupNoticeShowsWhatWasActuallyAdded) {
    // The authored example: 480 of a 500 cap take 20 of a box of 120.
    kx_Gun& gun = equip("Assault Rifle");
    // The cap is magazine size times maxNumberOfClips, 50 x 10 = 500, so both are changed before
    // the spare is set to 480.
    gun.bulletsPerClip = 50;
    gun.maxNumberOfClips = 10;
    gun.numberOfClips = 480;
    // Calls the gun directly and not through the event, so the sum is tested without the
    // subscription.
    gun.OnPickUpAmmo(120, 0, -1);
    EXPECT_EQ(gun.numberOfClips, 500);
    ASSERT_FALSE(hud->notices().empty());
    EXPECT_EQ(hud->notices().back().text, "+20 Assault Rifle Bullets");
}
