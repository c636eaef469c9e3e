// The local player's controller on one world: falls and their damage, the speed clamp,
// body states from input, crouching under a ceiling, slides, ladders, jump pads, and the
// look's smoothing and pitch limit.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "platform/physics/collider.h"
#include "player/i_player_touch_input.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_jump_platform.h"
#include "player/kx_ladder.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using engine::KeyCode;
using engine::Vector3;
using Korvo::Runtime::Level::kx_Ladder;

// Runs the player's controller through scripted keys or a touch stick, and sets its fields
// directly where a situation is hard to reach by input, then checks body state, position, capsule
// height and health. SetUp locks the cursor, lets the spawned player come to rest, then clears
// spawn protection and regeneration so that neither hides fall damage. The height it settles at
// becomes restY, from which the tests place their obstacles, so settling has to come first.
// LadderWorld adds a ladder to this set-up, while the mouse look is tested alone in its own world.
class Controller : public PlayerWorld {
  protected:
    void SetUp() override {
        engine::Cursor::setLockState(engine::CursorLockMode::Locked);
        player = spawn();
        ASSERT_NE(player, nullptr);
        fpc = player->GetComponent<kx_FirstPersonController>();
        hp = &health(player);
        settle();
        hp->protecTime = 0;
        hp->m_HealthRegeneration = false;
        restY = player->transform().position().y;
    }
    // Until the capsule stands still on what is under it.
    void settle() {
        // The cap of 120 steps keeps a player that never rests from hanging the test; the function
        // returns either way, so a caller's own checks must notice.
        for (int i = 0; i < 120 && !(fpc->isGrounded() && fpc->VelocityMagnitude < 0.01f); ++i)
            world().step();
        world().stepFrames(5);
    }
    engine::ScriptedInput& input() { return engine::Input::of(world()).scripted(); }
    void stepFor(float s) { world().stepFor(s); }
    engine::GameObject& box(const char* name, Vector3 at, Vector3 size) {
        engine::GameObject& go = engine::GameObject::Create(world(), name);
        go.transform().setPosition(at);
        go.AddComponent<physics::BoxCollider>().setSize(size);
        return go;
    }
    // Clearing m_MoveDir drops the speed gathered so far, which would otherwise carry on from the
    // new place.
    void teleport(Vector3 at) {
        player->transform().setPosition(at);
        fpc->m_MoveDir = {};
    }
    // A fall that starts now, `h` above where the capsule comes to rest (its skin above the
    // floor), as if the player had just left an edge there.
    void fallFrom(float h) {
        const float landing =
            restY + fpc->GetComponent<physics::CharacterController>()->skinWidth();
        teleport({0, landing + h, 0});
        // Off the ground from the first step, falling from rest.
        fpc->GetComponent<physics::CharacterController>()->Move({0, 0.001f, 0});
        // No edge was really walked off, so the record of the fall is written by hand:
        // PostGroundVerticalPos holds the height it began at and fallingTime the moment. Leaving
        // either stale would measure this fall from an earlier one.
        fpc->m_PreviouslyGrounded = false;
        fpc->isFalling = true;
        fpc->JumpDirection = 0;
        fpc->PostGroundVerticalPos = landing + h;
        fpc->fallingTime = engine::Time::time();
    }

    engine::GameObject* player = nullptr;
    kx_FirstPersonController* fpc = nullptr;
    kx_PlayerHealthManager* hp = nullptr;
    float restY = 0;
};

TEST_F(Controller, FallsDealDamageByHeightFromTheFall) {
    struct Case {
        float height;
        bool firstLanding;
        float expectedHealth;
    } cases[] = {
        {2.9f, false, 100},  // within the safe distance of 3 m
        {4.0f, false, 74},   // floor(4 / 15 * 100) = 26
        {7.5f, false, 50},   // half the deadly height
        {10.0f, true, 100},  // the first landing after a spawn never hurts
        {0.3f, false, 100},  // landed within 0.4 s: not evaluated
        {16.0f, false, 0},   // past the deadly 15 m
    };
    // The 16 m row must stay last: it kills the player and ends the loop. The rows before it
    // restore full health and settle, so no fall inherits from the one before.
    for (const Case& c : cases) {
        hp->health = 100;
        fpc->haslanding = !c.firstLanding;
        fallFrom(c.height);
        // Ground contact in the first three steps is ignored, as it could be left from before the
        // fall.
        for (int i = 0; i < 600 && !(fpc->isGrounded() && i > 2); ++i) world().step();
        world().stepFrames(3);
        EXPECT_FLOAT_EQ(hp->health, c.expectedHealth) << c.height << " m";
        if (hp->isDead) break;
        settle();
    }
    EXPECT_TRUE(hp->isDead);
}

TEST_F(Controller, AnEarlierJumpsPeakNeverCountsForALaterFall) {
    // A peak high above from before, then a fall that only ever rises and lands higher up.
    fpc->HigherPointOnJump = restY + 20.0f;
    box("Ledge", {3, restY + 3.0f, 0}, {2, 1, 2});
    teleport({0, restY + 0.5f, 0});
    // Lifts the player 0.08 m a step, from 0.5 m to about 3.6 m above rest, so no step of the
    // climb is a descent.
    for (int i = 0; i < 40; ++i) {
        teleport({0, restY + 0.5f + 0.08f * i, 0});
        world().step();
    }
    // The ledge's top is at restY + 3.5, so the player drops only about 0.1 m onto it. Measured
    // from the old peak at restY + 20 the fall would be some 15.5 m, past the deadly 15.
    teleport({3, restY + 4.6f, 0});
    for (int i = 0; i < 120 && !fpc->isGrounded(); ++i) world().step();
    world().stepFrames(3);
    EXPECT_FLOAT_EQ(hp->health, 100.0f);
}

TEST_F(Controller, SpeedIsTheRequestLessTheWeaponWeightWithinTwoAndTwelve) {
    struct Case {
        float weight, requested, expected;
    } cases[] = {{0, 4.5f, 4.5f}, {1, 8, 7}, {7, 4.5f, 2}, {-10, 8, 12}};
    // 8 - 1 = 7 passes unchanged; 4.5 - 7 = -2.5 is raised to 2; a negative weight gives 8 + 10 =
    // 18, which is cut to 12.
    for (const Case& c : cases) {
        fpc->WeaponWeight = c.weight;
        fpc->setSpeed(c.requested);
        EXPECT_FLOAT_EQ(fpc->speed(), c.expected) << c.weight << " / " << c.requested;
    }
}

TEST_F(Controller, BodyStatesFollowTheKeys) {
    struct Case {
        std::vector<KeyCode> keys;
        PlayerState expected;
    } cases[] = {
        {{KeyCode::W}, PlayerState::Walking},
        {{KeyCode::W, KeyCode::LeftShift}, PlayerState::Running},
        {{KeyCode::S}, PlayerState::Idle},  // backwards
        {{KeyCode::A}, PlayerState::Idle},  // strafing
        {{KeyCode::C}, PlayerState::Crouching},
        {{KeyCode::C, KeyCode::W, KeyCode::LeftShift}, PlayerState::Crouching},
        {{}, PlayerState::Idle},
    };
    for (const Case& c : cases) {
        // A row's keys all go down before the first step, so C with W and LeftShift crouches from
        // a standstill; a slide needs running speed first.
        for (KeyCode k : c.keys) input().keyDown(k);
        stepFor(0.5f);
        EXPECT_EQ(fpc->State, c.expected) << ::testing::PrintToString(c.keys.size());
        for (KeyCode k : c.keys) input().keyUp(k);
        // Time to stand up and stop again, so the next row starts from Idle.
        stepFor(0.5f);
        settle();
    }
    input().tap(KeyCode::Space);
    world().stepFrames(3);
    EXPECT_EQ(fpc->State, PlayerState::Jumping);
    settle();
    EXPECT_EQ(fpc->State, PlayerState::Idle) << "landing";
}

// On touch devices the joystick's forward value is scaled by 1.25: past 80 % runs.
struct Stick : engine::Behaviour, IPlayerTouchInput {
    engine::Vector2 value;
    engine::Vector2 Joystick() const override { return value; }
    // A still look pad keeps the view from turning during the test.
    engine::Vector2 LookPad(float) const override { return {}; }
};

TEST_F(Controller, OnTouchTheJoystickPastEightyPercentRuns) {
    world().setTouch(true);
    Stick& stick = engine::GameObject::Create(world(), "Stick").AddComponent<Stick>();
    // 0.85 * 1.25 = 1.0625 runs, while 0.8 * 1.25 = 1.0 still walks: the limit itself does not
    // count as past it.
    for (auto [forward, expected] :
         {std::pair{0.85f, PlayerState::Running}, std::pair{0.8f, PlayerState::Walking},
          std::pair{0.0f, PlayerState::Idle}}) {
        stick.value = {0, forward};
        stepFor(0.3f);
        EXPECT_EQ(fpc->State, expected) << forward;
    }
}

TEST_F(Controller, StandingUpUnderALowCeilingWaitsUntilTheHeadIsClear) {
    input().keyDown(KeyCode::C);
    stepFor(0.6f);
    ASSERT_EQ(fpc->State, PlayerState::Crouching);
    // The ceiling's underside is at restY + 0.6, about 1.6 m above the floor: clear of the 1.4 m
    // crouched capsule, too low for the 2 m standing one.
    engine::GameObject& ceiling = box("Ceiling", {0, restY + 0.7f, 0}, {4, 0.2f, 4});
    input().keyUp(KeyCode::C);
    stepFor(1.0f);
    EXPECT_EQ(fpc->State, PlayerState::Crouching);
    EXPECT_TRUE(fpc->forcedCrouch);
    EXPECT_NEAR(fpc->GetComponent<physics::CharacterController>()->height(), 1.4f, 1e-3f);
    engine::Destroy(ceiling);
    // No key is touched after the ceiling goes: the controller has to notice the free space and
    // stand up by itself.
    world().stepFrames(12);
    EXPECT_EQ(fpc->State, PlayerState::Idle);
    // The capsule gets another half second to reach its full height after the state has changed.
    stepFor(0.5f);
    EXPECT_NEAR(fpc->GetComponent<physics::CharacterController>()->height(), 2.0f, 1e-3f);
}

TEST_F(Controller, ASlideLastsItsTimeAndTheNextWaitsOrIsBlocked) {
    input().keyDown(KeyCode::W);
    input().keyDown(KeyCode::LeftShift);
    stepFor(1.0f);
    // A slide needs more than walking speed, so without this check a failed run-up would look like
    // a broken slide.
    ASSERT_GT(fpc->VelocityMagnitude, fpc->WalkSpeed);
    input().keyDown(KeyCode::C);
    world().stepFrames(2);
    ASSERT_EQ(fpc->State, PlayerState::Sliding);
    // Together with the two frames above, these steps place the slide's end between roughly 0.73 s
    // and 0.83 s after the key press.
    stepFor(0.7f);
    EXPECT_EQ(fpc->State, PlayerState::Sliding);
    stepFor(0.1f);
    EXPECT_EQ(fpc->State, PlayerState::Crouching) << "desktop, crouch still held";
    // Up and running again at once: the next slide waits 0.9 s after the last one ended.
    input().keyUp(KeyCode::C);
    stepFor(0.3f);
    input().keyDown(KeyCode::C);
    world().stepFrames(2);
    EXPECT_NE(fpc->State, PlayerState::Sliding);
    input().keyUp(KeyCode::C);
    // Longer than the 0.9 s wait, so only the wall can refuse the next slide.
    stepFor(1.2f);
    // A wall a step ahead at foot level stops the slide before it starts.
    const Vector3 at = player->transform().position() + player->transform().forward() * 1.0f;
    box("Wall", {at.x, restY - 0.6f, at.z}, {4, 0.4f, 0.2f});
    // Set by hand so that missing speed cannot be the reason the slide is refused.
    fpc->VelocityMagnitude = fpc->WalkSpeed + 1;
    input().keyDown(KeyCode::C);
    world().stepFrames(1);
    EXPECT_NE(fpc->State, PlayerState::Sliding);
}

// The controller's set-up plus a ladder, which a test builds itself by calling ladder() once the
// player has settled.
class LadderWorld : public Controller {
  protected:
    // A ladder 6 m high facing +x (yaw 90), its foot at x = 3.
    kx_Ladder& ladder() {
        engine::GameObject& go = engine::GameObject::Create(world(), "Ladder");
        go.transform().setPosition({3, 0, 0});
        go.transform().setRotation(engine::Quaternion::Euler(0, 90, 0));
        auto point = [&](const char* name, Vector3 at) {
            engine::GameObject& p = engine::GameObject::Create(world(), name);
            // Parented without keeping the world pose, then placed with setPosition, so the points
            // are given in world coordinates despite the ladder's yaw.
            p.transform().setParent(&go.transform(), false);
            p.transform().setPosition(at);
        };
        point("Bottom", {3, 0, 0});
        point("Middle", {3, 3, 0});
        point("Top", {4, 6, 0});
        auto trigger = [&](const char* name, Vector3 at) {
            engine::GameObject& t = engine::GameObject::Create(world(), name);
            t.transform().setParent(&go.transform(), false);
            t.transform().setPosition(at);
            auto& c = t.AddComponent<physics::BoxCollider>();
            // The size is in the turned ladder's axes: with a yaw of 90 the 1.6 m side runs along
            // world x and the 1 m side along z.
            c.setSize({1, 2, 1.6f});
            c.setTrigger(true);
        };
        trigger("BottomTrigger", {3, 1, 0});
        trigger("TopTrigger", {3.6f, 7, 0});
        // Added last, so the named points and triggers already exist when the component arrives.
        return go.AddComponent<kx_Ladder>();
    }
};

TEST_F(LadderWorld, EnteringFromBelowClimbsAndJumpingOffPushesAwayFromTheLadder) {
    kx_Ladder& l = ladder();
    // Puts the player inside BottomTrigger, which is what starts the climb; no key is needed.
    teleport({3, restY, 0});
    world().stepFrames(3);
    ASSERT_TRUE(fpc->isClimbing);
    EXPECT_EQ(fpc->State, PlayerState::Climbing);
    EXPECT_TRUE(fpc->JumpInmune) << "the next landing deals nothing";
    stepFor(0.5f);  // moved to the bottom point
    input().keyDown(KeyCode::W);
    stepFor(1.0f);
    input().keyUp(KeyCode::W);
    EXPECT_GT(player->transform().position().y, restY + 0.5f);
    input().tap(KeyCode::Space);
    // Read after the tap but before the next step, so this is still the place on the ladder from
    // which the push is measured.
    const float x0 = player->transform().position().x;
    const float z0 = player->transform().position().z;
    world().stepFrames(3);
    EXPECT_FALSE(fpc->isClimbing);
    // The climber faces +x: away is -x, whatever world axis the ladder lines up with.
    EXPECT_LT(player->transform().position().x, x0 - 0.3f);
    EXPECT_NEAR(player->transform().position().z, z0, 0.05f);
    EXPECT_FALSE(l.CanUse()) << "refused for 1.5 s";
    stepFor(1.6f);
    EXPECT_TRUE(l.CanUse());
}

TEST_F(Controller, AJumpPadThrowsThePlayerUpAndItsLandingDealsNothing) {
    engine::GameObject& pad = box("Pad", {5, restY - 0.9f, 0}, {2, 0.5f, 2});
    // A trigger does not block, so the player can stand within the pad's volume.
    pad.GetComponent<physics::BoxCollider>()->setTrigger(true);
    pad.AddComponent<Korvo::Runtime::Level::kx_JumpPlatform>().JumpForce = 22.0f;
    // Rules out the free first landing: from the 8 m demanded below, an ordinary fall would cost
    // floor(8 / 15 * 100) = 53 health.
    fpc->haslanding = true;
    teleport({5, restY, 0});
    float peak = restY;
    for (int i = 0; i < 300; ++i) {
        world().step();
        peak = std::max(peak, player->transform().position().y);
        // Contact in the first half second is ignored, since the player may still be on the floor
        // before the throw.
        if (i > 30 && fpc->isGrounded()) break;
    }
    world().stepFrames(3);
    EXPECT_GT(peak - restY, 8.0f);
    EXPECT_FLOAT_EQ(hp->health, 100.0f);
}

TEST(MouseLook, SmoothsOverTheLastFourSamplesAndClampsThePitch) {
    Korvo::PlayerController::MouseLook look;
    std::vector<float> samples;
    float average = 0;
    // A burst then nothing: the mean of what is still held.
    engine::World w(engine::WorldOptions::ForTest("look"));
    engine::World::Scope scope(w);
    engine::GameObject& body = engine::GameObject::Create(w, "Body");
    engine::GameObject& head = engine::GameObject::Create(w, "Head");
    head.transform().setParent(&body.transform(), false);
    look.Init(body.transform(), head.transform());
    look.sensitivity = look.CurrentSensitivity = 1.0f;
    const float inputs[] = {8, 0, 0, 0, 0};
    // The single 8 is averaged over the samples held so far: 8/1, 8/2, 8/3, 8/4. The fifth input
    // pushes it out, leaving four zeros.
    const float expected[] = {8, 4, 8.0f / 3, 2, 0};  // at most 4 samples remain
    float yaw = 0;
    for (int i = 0; i < 5; ++i) {
        look.LookRotation(body.transform(), head.transform(), nullptr, {inputs[i], 0}, 0.02f);
        EXPECT_NEAR(look.rotAverageX, expected[i], 1e-4f) << i;
        yaw += expected[i];
    }
    // Each average is applied as a turn, 8 + 4 + 2.67 + 2 + 0 = 16.67 degrees in all. DeltaAngle
    // brings the angle into -180 to 180, which the pitch checks below need because -90 may read as
    // 270.
    EXPECT_NEAR(engine::Mathf::DeltaAngle(0, body.transform().eulerAngles().y), yaw, 1e-2f);
    (void)samples;
    (void)average;
    // A huge upward push stops at the limit.
    look.useSmoothing = false;
    look.LookRotation(body.transform(), head.transform(), nullptr, {0, 500}, 0.02f);
    EXPECT_NEAR(engine::Mathf::DeltaAngle(0, head.transform().localEulerAngles().x), -90.0f, 0.5f);
    // 20 pushes of -30 ask for 600 degrees, far more than the 180 from one limit to the other, so
    // the pitch must stop at 90.
    for (int i = 0; i < 20; ++i)
        look.LookRotation(body.transform(), head.transform(), nullptr, {0, -30}, 0.02f);
    EXPECT_NEAR(engine::Mathf::DeltaAngle(0, head.transform().localEulerAngles().x), 90.0f, 0.5f);
}

}  // namespace
}  // namespace player_test
