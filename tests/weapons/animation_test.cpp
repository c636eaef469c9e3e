// The weapon's feel: clip timings in both modes, animation events, movement states, the
// bob's swing and footsteps, the sway's lag and landing kick, and the recoil pivot.
#include "platform/engine/animation.h"

#include <gtest/gtest.h>

#include "core/kx_event_handler.h"
#include "periphery/kx_camera_shaker.h"
#include "platform/engine/animator.h"
#include "platform/engine/particles.h"
#include "platform/engine/ui/text.h"
#include "weapons/kx_recoil.h"
#include "weapons/kx_sniper_scope.h"
#include "weapons/kx_weapon_animation.h"
#include "weapons/kx_weapon_bob.h"
#include "weapons/kx_weapon_sway.h"
#include "weapons_fixture.h"

using namespace weapons_test;
using engine::Vector3;

namespace {

// Draw and hide get speeds on either side of 1, so dividing by the speed gives results that
// multiplying cannot: draw is 0.6 / 2 = 0.3 s and hide is 0.4 / 0.5 = 0.8 s. Movement clips keep
// their defaults here; a test that needs them sets them on its own copy.
kx_WeaponClips authoredClips(AnimationType type) {
    kx_WeaponClips c;
    c.type = type;
    c.Draw = 0.6f;
    c.Hide = 0.4f;
    c.Fire = {0.3f};
    c.FireAim = 0.2f;
    c.Reload = 2.0f;
    c.QuickFire = 0.5f;
    c.DrawSpeed = 2.0f;
    c.HideSpeed = 0.5f;
    c.FireSpeed = 1.0f;
    return c;
}

// Each TEST_P below runs once per animation mode, so both back ends must meet the same
// expectations. A test reads the mode with GetParam() and passes it on inside the clip set.
class Animation : public WeaponWorld, public ::testing::WithParamInterface<AnimationType> {
  protected:
    // Every call makes a new object under the weapon root. The clips are applied before the
    // component is handed out, so a test can call its operations straight away.
    kx_WeaponAnimation& model(const kx_WeaponClips& clips) {
        engine::GameObject& go = engine::GameObject::Create("Model");
        go.transform().setParent(&weaponRoot->transform(), false);
        auto& anim = go.AddComponent<kx_WeaponAnimation>();
        anim.ApplyClips(clips);
        return anim;
    }
};

}  // namespace

// The expected numbers come from authoredClips: each call has to answer with the seconds the clip
// really lasts at its speed, whichever mode plays it.
TEST_P(Animation, EachOperationAnswersItsClipLengthOverItsSpeed) {
    kx_WeaponAnimation& anim = model(authoredClips(GetParam()));
    EXPECT_FLOAT_EQ(anim.DrawWeapon(), 0.3f);
    EXPECT_FLOAT_EQ(anim.HideWeapon(), 0.8f);
    EXPECT_FLOAT_EQ(anim.Fire(), 0.3f);
    EXPECT_FLOAT_EQ(anim.AimFire(), 0.2f);
    EXPECT_FLOAT_EQ(anim.KnifeFire(true), 0.5f);
    // The plain fire length follows the aimed clip, 0.2 s, not the 0.3 s of the Fire entry. The
    // next sum builds on it: 0.2 + 0.6 / 2 = 0.5 s.
    EXPECT_FLOAT_EQ(anim.GetFireLenght(), 0.2f);
    EXPECT_FLOAT_EQ(anim.GetFirePlusDrawLenght(), 0.5f);
    EXPECT_FLOAT_EQ(anim.FireGrenade(true), 0.5f);
}

// Only the lengths are zeroed; the speeds stay 2 and 0.5. The zero answers therefore come from the
// missing clip and not from a changed speed.
TEST_P(Animation, MissingClipsTakeNoTime) {
    kx_WeaponClips clips = authoredClips(GetParam());
    clips.Draw = 0.0f;
    clips.Hide = 0.0f;
    kx_WeaponAnimation& anim = model(clips);
    EXPECT_FLOAT_EQ(anim.DrawWeapon(), 0.0f);
    EXPECT_FLOAT_EQ(anim.HideWeapon(), 0.0f);
}

TEST_P(Animation, PlaysTheClipItNames) {
    kx_WeaponAnimation& anim = model(authoredClips(GetParam()));
    // The argument is the reload time wanted, not a speed. A 2 s clip spread over 4 s has to play
    // at 2 / 4 = 0.5.
    anim.Reload(4.0f);
    // The two modes keep the speed in different places: the Animator in its "Speed" parameter, the
    // Animation component in the state of the clip itself.
    if (GetParam() == AnimationType::Animator) {
        auto* a = anim.GetComponent<engine::Animator>();
        EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Reload"));
        EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 0.5f) << "the clip stretched over the reload";
    } else {
        auto* a = anim.GetComponent<engine::Animation>();
        EXPECT_TRUE(a->IsPlaying("Reload"));
        EXPECT_FLOAT_EQ(a->state("Reload")->speed, 0.5f);
    }
}

// The enum name becomes the suffix of each test case. GoogleTest needs these suffixes unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothModes, Animation,
                         ::testing::Values(AnimationType::Animation, AnimationType::Animator),
                         [](const auto& info) { return std::string(enumName(info.param)); });

TEST_F(WeaponWorld, AGunWithoutADrawClipIsReadyAtOnce) {
    kx_Gun& slow = equip("Assault Rifle");
    // Switching the object off and on starts the draw over, so the gun must refuse to fire until
    // the clip has run. The extra 0.05 s below keeps the check clear of the exact end.
    slow.gameObject().SetActive(false);
    slow.gameObject().SetActive(true);
    EXPECT_FALSE(slow.CanFire()) << "drawing";
    stepFor(slow.weaponAnimation()->GetDrawLenght() + 0.05f);
    EXPECT_TRUE(slow.CanFire());
    slow.gameObject().SetActive(false);
    // The name is cleared while the gun is off, so the next activation finds no clip to wait for.
    // CanFire is then checked without a single step in between.
    slow.weaponAnimation()->DrawName = {};
    slow.gameObject().SetActive(true);
    EXPECT_TRUE(slow.CanFire());
}

TEST_F(WeaponWorld, TheThrowClipsEventReleasesTheMolotov) {
    kx_Gun& molotov = equip("Molotov");
    ASSERT_TRUE(molotov.ThrowByAnimation);
    // The tap only starts the throw. Three steps later nothing has left the hand; the release
    // waits for the clip's event, and by then the round is spent too.
    tapFire();
    step(3);
    EXPECT_EQ(owner->grenades, 0);
    stepFor(0.5f);  // the event sits at 0.35 s of the throw
    EXPECT_EQ(owner->grenades, 1);
    EXPECT_EQ(molotov.bulletsLeft, 0);
}

TEST_F(WeaponWorld, MovementStatesPlayInAnimatorModeOnlyWhileTheUpperBodyIsFree) {
    kx_WeaponClips clips = authoredClips(AnimationType::Animator);
    clips.Walk = 0.8f;
    clips.Run = 0.6f;
    clips.Idle = 1.0f;
    // This flag is set together with the three movement clips, because authoredClips supplies
    // neither.
    clips.AnimatedMovements = true;
    engine::GameObject& go = engine::GameObject::Create("Model");
    auto& anim = go.AddComponent<kx_WeaponAnimation>();
    anim.ApplyClips(clips);
    auto* a = anim.GetComponent<engine::Animator>();
    stepFor(0.5f);
    anim.UpdateAnimated(PlayerState::Running);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Run")) << "played at once first";
    EXPECT_EQ(anim.TempState, 2);
    // The transition is checked before any step, while the blend is still under way. The half
    // second after it lets the blend finish, so that the state reads "Walk".
    anim.UpdateAnimated(PlayerState::Walking);
    EXPECT_TRUE(a->IsInTransition(0)) << "then cross-faded";
    stepFor(0.5f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
    // No clip is named for crouching, and the state settles on "Idle".
    anim.UpdateAnimated(PlayerState::Crouching);
    stepFor(0.5f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST_F(WeaponWorld, ParticleHooksSwitchTheEmission) {
    engine::GameObject& go = engine::GameObject::Create("Model");
    auto& anim = go.AddComponent<kx_WeaponAnimation>();
    auto& smoke = go.AddComponent<engine::ParticleSystem>();
    anim.Particles.emplace_back(&smoke);
    anim.PlayParticle(0);
    // Playing and stopping act on the emission rate: the hook sets it to ParticleRate and back to
    // 0, and the effect is picked by its index in Particles.
    EXPECT_FLOAT_EQ(smoke.emission.rateOverTime, anim.ParticleRate);
    anim.StopParticle(0);
    EXPECT_FLOAT_EQ(smoke.emission.rateOverTime, 0.0f);
    // The list holds one entry, so index 5 is past its end and the call has to return without
    // touching anything.
    anim.PlayParticle(5);  // no such effect: nothing
}

// [SECTION] bob

namespace {

class Bob : public WeaponWorld {
  protected:
    // The first call builds the object and later calls return the same one, so a test can ask for
    // it repeatedly. GoogleTest makes a new fixture for each test, so the pointer starts out null
    // every time.
    kx_WeaponBob& bob() {
        if (!bob_) {
            engine::GameObject& root = engine::GameObject::Create("BobRoot");
            root.transform().setParent(&weaponRoot->transform(), false);
            bob_ = &root.AddComponent<kx_WeaponBob>();
        }
        return *bob_;
    }
    kx_WeaponBob* bob_ = nullptr;
};

}  // namespace

// The test adds up bobbingSpeed once per fixed step to follow the swing's phase. A full cycle is 2
// pi and should give two footsteps: a phase of 8 pi is 4 cycles, hence 8 steps, and 6 to 10 are
// accepted.
TEST_F(Bob, FootstepsComeInPairsOnePerHalfSwing) {
    kx_WeaponBob& b = bob();
    owner->state = PlayerState::Walking;
    owner->speed = 4.5f;
    float phase = 0.0f;
    const float seconds = 4.0f;
    const int steps = static_cast<int>(seconds / world().time().fixedDeltaTime);
    for (int i = 0; i < steps; ++i) {
        world().step(world().time().fixedDeltaTime);
        phase += b.bobbingSpeed;
    }
    const float cycles = phase / (2.0f * engine::Mathf::PI);
    // More than three cycles means more than six expected footsteps, so the tolerance of two
    // cannot be met by a bob that never steps.
    ASSERT_GT(cycles, 3.0f);
    EXPECT_NEAR(owner->footsteps, 2.0f * cycles, 2.0f);
    EXPECT_NE(b.transform().localPosition(), b.midpoint) << "the weapon swings";
}

TEST_F(Bob, NoIdleSpeedMeansNoSwingAndNoSteps) {
    kx_WeaponBob& b = bob();
    // The player still walks at 4.5, so the zero speed setting alone must hold the weapon at its
    // midpoint and keep the footsteps silent.
    b.settings.idleBobbingSpeed = 0.0f;
    owner->state = PlayerState::Walking;
    owner->speed = 4.5f;
    stepFor(3.0f);
    EXPECT_EQ(owner->footsteps, 0);
    EXPECT_NEAR(Vector3::Distance(b.transform().localPosition(), b.midpoint), 0.0f, 1e-4f);
}

TEST_F(Bob, AnUnlockedCursorGivesTheStandingValues) {
    kx_WeaponBob& b = bob();
    owner->state = PlayerState::Running;
    owner->speed = 8.0f;
    step(5);
    EXPECT_FLOAT_EQ(b.BobbingAmount, b.settings.RunOscillationAmount);
    // The state stays Running and only the lock changes. The amount must still drop from the
    // running value to a tenth of the walking one.
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    step(2);
    EXPECT_FLOAT_EQ(b.BobbingAmount, b.settings.WalkOscillationAmount * 0.1f);
    EXPECT_FLOAT_EQ(b.bobbingSpeed, b.tempIdleSpeed);
}

// [SECTION] sway and recoil

namespace {

class Sway : public WeaponWorld {
  protected:
    // Unlike bob(), each call adds another pivot, so a test calls this once and keeps the
    // reference.
    kx_WeaponSway& sway() {
        engine::GameObject& go = engine::GameObject::Create("SwayPivot");
        go.transform().setParent(&weaponRoot->transform(), false);
        return go.AddComponent<kx_WeaponSway>();
    }
};

}  // namespace

TEST_F(Sway, TheWeaponLagsAgainstTheLookWithinItsLimit) {
    kx_WeaponSway& s = sway();
    // The axis value is far beyond normal mouse movement, to push the factor into its clamp.
    // Looking right gives a negative factor, and the weapon trails to the left.
    input().setAxis("Mouse X", 500.0f);
    stepFor(1.0f);
    EXPECT_NEAR(s.factorX, -s.maxAmount, 1e-5f) << "clamped";
    EXPECT_LT(s.transform().localPosition().x, -0.03f);
    EXPECT_NEAR(s.transform().localPosition().z, 0.0f, 1e-4f) << "the pivot rests at z 0";
    input().clearAxis("Mouse X");
    stepFor(2.0f);
    EXPECT_NEAR(s.transform().localPosition().x, 0.0f, 1e-3f);
}

TEST_F(Sway, StandsStillWhileTheCursorIsFree) {
    kx_WeaponSway& s = sway();
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    // The same input moves the weapon in the lag test; here the free cursor is what must stop it,
    // so the position is compared exactly.
    input().setAxis("Mouse X", 500.0f);
    stepFor(1.0f);
    EXPECT_EQ(s.transform().localPosition(), Vector3::zero());
}

TEST_F(Sway, LandingKicksTheWeaponDown) {
    kx_WeaponSway& s = sway();
    step(2);
    // The event is global and names no receiver, so the sway has to be listening already. The two
    // steps before it give the new component time to start.
    kx_EventHandler::DispatchPlayerLandEvent();
    // The kick is measured shortly before m_time runs out and must have passed half of DownAmount
    // by then. Two seconds later it has to be nearly gone.
    stepFor(s.m_time * 0.9f);
    EXPECT_GT(
        engine::Quaternion::Angle(s.transform().localRotation(), engine::Quaternion::identity()),
        s.DownAmount * 0.5f);
    stepFor(2.0f);
    EXPECT_LT(
        engine::Quaternion::Angle(s.transform().localRotation(), engine::Quaternion::identity()),
        1.0f);
}

TEST_F(WeaponWorld, RecoilKicksThePivotUpWhileFiringAndComesBack) {
    auto& recoil = cameraRig->AddComponent<kx_Recoil>();
    kx_GunManager& manager = kx_WeaponPrefabs::BuildWeaponRig(*weaponRoot);
    step(2);
    // The recoil puts its own pivot between the camera rig and the rig's former parent, so turning
    // the pivot carries the camera along.
    ASSERT_NE(recoil.m_Transform.get(), nullptr);
    EXPECT_EQ(recoil.m_Transform->gameObject().name(), "Recoil");
    EXPECT_EQ(cameraRig->transform().parent(), recoil.m_Transform.get());
    stepFor(1.0f);
    holdFire();
    stepFor(0.5f);
    // Euler angles may come back as 0 to 360, so DeltaAngle makes them signed: 358 reads as -2,
    // which counts as pitched up.
    const float pitch = engine::Mathf::DeltaAngle(0.0f, recoil.m_Transform->localEulerAngles().x);
    EXPECT_LT(pitch, -0.5f) << "pitched up";
    EXPECT_LE(recoil.Recoil, recoil.MaxRecoil);
    releaseFire();
    stepFor(3.0f);
    EXPECT_NEAR(engine::Mathf::DeltaAngle(0.0f, recoil.m_Transform->localEulerAngles().x), 0.0f,
                0.2f);
    EXPECT_NEAR(recoil.Recoil, 0.0f, 0.2f);
    (void)manager;
}

TEST_F(WeaponWorld, RecoilThatDoesNotComeBackGoesToTheLook) {
    auto& recoil = cameraRig->AddComponent<kx_Recoil>();
    // With the return switched off, the kick collects in the owner's vertical offset. Releasing
    // the trigger hands it to the look once and clears Recoil within three steps, without the slow
    // return of the test above.
    recoil.AutomaticallyComeBack = false;
    kx_WeaponPrefabs::BuildWeaponRig(*weaponRoot);
    stepFor(1.0f);
    holdFire();
    stepFor(0.5f);
    EXPECT_LT(owner->verticalOffset, 0.0f);
    releaseFire();
    step(3);
    EXPECT_EQ(owner->combined, 1) << "the look absorbs the offset once";
    EXPECT_FLOAT_EQ(recoil.Recoil, 0.0f);
}

TEST_F(WeaponWorld, EachShotShakesTheCameraUnderItsKey) {
    auto& shaker = cameraRig->AddComponent<kx_CameraShaker>();
    kx_Gun& gun = equip("Assault Rifle");
    // The short duration matters at the end: the last half second is longer than 0.3 s, so the
    // final shake must have expired and been removed.
    gun.shakerPresent.Duration = 0.3f;
    tapFire();
    step(2);
    EXPECT_TRUE(shaker.IsShaking("fpweapon"));
    EXPECT_FALSE(shaker.IsShaking("explosion"));
    holdFire();
    stepFor(0.5f);
    releaseFire();
    EXPECT_EQ(shaker.shakes().size(), 1u) << "one shake per key, the newest";
    stepFor(0.5f);
    EXPECT_FALSE(shaker.IsShaking("fpweapon"));
    EXPECT_TRUE(shaker.shakes().empty());
}

TEST_F(WeaponWorld, TheScopeFadesInWhileAimingAndHidesTheModel) {
    kx_Gun& sniper = equip("Bolt Sniper");
    auto* scope = sniper.GetComponent<kx_SniperScope>();
    ASSERT_NE(scope, nullptr);
    engine::GameObject& model = sniper.weaponAnimation()->gameObject();
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    owner->camera->depth = 5.0f;  // the rendering camera
    // The button stays down until mouseButtonUp below, so the whole second counts as aiming and
    // the fade has time to complete.
    input().mouseButtonDown(1);
    stepFor(1.0f);
    EXPECT_GT(hud->scopeAlpha(), 0.95f);
    EXPECT_FALSE(model.activeSelf());
    EXPECT_EQ(hud->ScopeDistanceText->text(), "29<size=10>m</size>") << "the wall 30 m ahead";
    input().mouseButtonUp(1);
    stepFor(1.0f);
    EXPECT_LT(hud->scopeAlpha(), 0.1f);
    EXPECT_TRUE(model.activeSelf());
}
