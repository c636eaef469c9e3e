// The gun's fire-rate clock, fire routines and shot notifications, on one world.
#include <gtest/gtest.h>

#include <cmath>

#include "core/kx_event_handler.h"
#include "weapons/kx_shot_probe.h"
#include "weapons_fixture.h"

using namespace weapons_test;

namespace {

// Adds nothing to WeaponWorld but a suite name. The framework builds a new fixture object for each
// test, so no test may count on what another one fired.
class GunFire : public WeaponWorld {};

// Counts by type, so a shot reported under the wrong type makes the check fail even when the total
// is right.
int shotsOf(const FakeOwner& owner, GunType type) {
    int n = 0;
    for (const auto& s : owner.shots) n += s.type == type ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(GunFire, RestedGunShootsAtOnceThenOneShotPerFireRate) {
    kx_Gun& gun = equip("Assault Rifle");
    const float rate = gun.Info().FireRate;
    holdFire();
    step(1);  // the press reaches the gun next frame
    step(1);
    EXPECT_EQ(owner->shots.size(), 1u) << "the first shot leaves in the frame of the press";
    // The shots so far are taken off, so the window below measures only the steady rate. Ten
    // intervals should give ten shots, with one either way for how the frames fall at its ends.
    const std::size_t first = owner->shots.size();
    stepFor(rate * 10.0f);
    const int shots = static_cast<int>(owner->shots.size() - first);
    EXPECT_NEAR(shots, 10, 1);
    // This compares the whole run, first shot included: with a magazine of 30, eleven shots must
    // leave 19. It holds only while the window is too short to empty the magazine and start a
    // reload.
    EXPECT_EQ(gun.bulletsLeft, gun.bulletsPerClip - static_cast<int>(owner->shots.size()));
    releaseFire();
}

TEST_F(GunFire, LongFrameOwesSeveralShotsButNeverMoreThanTheMagazine) {
    kx_Gun& gun = equip("Assault Rifle");
    // One of the three rounds goes with the press, which leaves two for the long frame.
    gun.bulletsLeft = 3;
    holdFire();
    step(2);
    ASSERT_EQ(gun.bulletsLeft, 2);
    // One hitch of half a second: about five shots are due, two rounds are left.
    world().step(0.5f);
    EXPECT_EQ(gun.bulletsLeft, 0);
    EXPECT_EQ(owner->shots.size(), 3u);
    EXPECT_GE(gun.numberOfClips, 0);
}

// One round must appear as pelletsPerShot reports to the owner and as many active bullets, while
// the magazine drops by one. The bullets are counted after three frames, so they must still be
// active then.
TEST_F(GunFire, ShotgunRoundSendsEveryPelletAndSpendsOneRound) {
    kx_Gun& gun = equip("Pump Shotgun");
    const int before = gun.bulletsLeft;
    tapFire();
    step(3);
    EXPECT_EQ(shotsOf(*owner, GunType::Shotgun), gun.pelletsPerShot);
    EXPECT_EQ(gun.bulletsLeft, before - 1);
    EXPECT_EQ(activeBullets(), gun.pelletsPerShot);
}

TEST_F(GunFire, BurstWithTwoLeftFiresTwoThenReloads) {
    kx_Gun& gun = equip("Burst Rifle");
    gun.bulletsLeft = 2;
    const int spare = gun.numberOfClips;
    tapFire();
    stepFor(1.0f);
    EXPECT_EQ(shotsOf(*owner, GunType::Burst), 2);
    EXPECT_TRUE(gun.isReloading);
    stepFor(gun.Info().ReloadTime + 0.5f);
    EXPECT_FALSE(gun.isReloading);
    EXPECT_EQ(gun.bulletsLeft, gun.bulletsPerClip);
    // The burst took its two rounds from the magazine, so the spare pays only for the refill: one
    // whole magazine, because none was left in the gun.
    EXPECT_EQ(gun.numberOfClips, spare - gun.bulletsPerClip);
}

TEST_F(GunFire, EachShotTellsTheSyncThePoolAndTheHub) {
    kx_Gun& gun = equip("Service Pistol");
    int fired = 0;
    int heardGun = -1;
    auto onFire = [&](int id) {
        ++fired;
        heardGun = id;
    };
    // Kept in a variable because the same delegate is needed again to unsubscribe.
    auto listener = kx_Delegate<int>::Of(onFire);
    kx_EventHandler::onLocalPlayerFire += listener;
    tapFire();
    step(3);
    // This has to come before the first ASSERT. A failed ASSERT leaves the test at once, and the
    // shared event would then keep a delegate that refers to the dead locals fired and heardGun.
    kx_EventHandler::onLocalPlayerFire -= listener;
    ASSERT_EQ(owner->shots.size(), 1u);
    EXPECT_EQ(owner->shots[0].type, GunType::Pistol);
    // The aim ray finds the wall 30 m ahead: the bullet flies to the point looked at.
    EXPECT_NEAR(owner->shots[0].hit.z, 29.5f, 0.01f);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(heardGun, gun.GunID);
    EXPECT_EQ(crosshair->flashCount, 1);
    EXPECT_EQ(hud->ammoText(),
              std::to_string(gun.bulletsLeft) + "/" + std::to_string(gun.numberOfClips));
}

TEST_F(GunFire, EmptyPressClicksAndKnivesNeverClick) {
    kx_Gun& pistol = equip("Service Pistol");
    kx_Gun& knife = equip("Combat Knife");
    // Both the magazine and the spare are emptied, so a press can't be answered by a reload.
    for (kx_Gun* gun : {&pistol, &knife}) {
        gun->bulletsLeft = 0;
        gun->numberOfClips = 0;
        gun->DryFireSound = engine::AudioClip::Create("dry_click", 0.1f);
    }
    // Only one of the two guns is active for each tap, so each click count belongs to one press on
    // one weapon.
    knife.gameObject().SetActive(false);
    tapFire();
    step(3);
    pistol.gameObject().SetActive(false);
    knife.gameObject().SetActive(true);
    stepFor(1.0f);
    knife.bulletsLeft = 0;
    tapFire();
    step(3);
    EXPECT_TRUE(owner->shots.empty());
    EXPECT_EQ(pistol.Source->playCount("dry_click"), 1u);
    EXPECT_EQ(knife.Source->playCount("dry_click"), 0u);
}

TEST_F(GunFire, SniperOutsideTheScopeShootsWithThreeTimesTheSpread) {
    kx_Gun& gun = equip("Bolt Sniper");
    gun.spread = 0.5f;
    gun.isAiming = false;
    gun.RefillBulletSettings();
    EXPECT_FLOAT_EQ(gun.BulletSettings.Spread, 1.5f);
    EXPECT_FLOAT_EQ(gun.BulletSettings.MaxSpread, gun.spreadMinMax.y * 3.0f);
    gun.isAiming = true;
    // The settings must be worked out afresh from gun.spread: 0.5 x 3 gives 1.5 outside the scope,
    // and the second call has to return to 0.5 and not build on the 1.5.
    gun.RefillBulletSettings();
    EXPECT_FLOAT_EQ(gun.BulletSettings.Spread, 0.5f);
}
