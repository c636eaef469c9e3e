// The character capsule on floors, slopes, walls and steps.
#include "platform/physics/character_motor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace physics;

namespace {

// Drives a CharacterMotor through small scenes of boxes and checks where it ends up and which
// contact flags it reports. The fixture lays a floor with its top at y = 0 and sets the capsule so
// that the motor's position is at its feet; each test adds its obstacles and then moves the motor
// in steps of 0.02 s. Expected positions follow from speed times time, cut short by whatever
// stands in the way.
struct MotorFixture : ::testing::Test {
    PhysicsScene scene;
    CharacterShape shape;  // height 2, radius 0.5, slope limit 45, step 0.3

    // Takes half extents and the centre, so a box's top lies at pos.y + half.y when it is not
    // rotated.
    ColliderId box(Vector3 half, Vector3 pos, Quaternion rot = Quaternion::identity()) {
        ColliderDesc d;
        d.shape = ShapeDesc::Box(half);
        d.position = pos;
        d.rotation = rot;
        return scene.addCollider(d);
    }
    void SetUp() override {
        shape.center = {0, 1, 0};  // owner position at the feet
        box({50, 0.5f, 50}, {0, -0.5f, 0});
    }
    // Moves with gravity-like pressure for a number of 50 Hz steps at a horizontal velocity.
    CollisionFlags walk(CharacterMotor& m, Vector3 velocity, int steps) {
        // The y of velocity is ignored in favour of -2, which presses the capsule down 0.04 a step
        // so that it keeps meeting the floor. The flags returned are those of the last step alone.
        CollisionFlags f = None;
        for (int i = 0; i < steps; ++i)
            f = m.move(Vector3{velocity.x, -2.0f, velocity.z} * 0.02f, 0.02f);
        return f;
    }
};

}  // namespace

TEST_F(MotorFixture, FallsOntoTheFloorAndIsGrounded) {
    CharacterMotor m(scene, shape, {0, 3, 0}, kPlayerLayer, nullptr);
    EXPECT_EQ(m.move({0, -0.5f, 0}, 0.02f), None);
    EXPECT_FALSE(m.isGrounded());
    EXPECT_NEAR(m.position().y, 2.5f, 1e-3f);
    // Velocity is the distance moved over the time given: -0.5 / 0.02 = -25.
    EXPECT_NEAR(m.velocity().y, -25.0f, 0.01f);
    for (int i = 0; i < 20 && !m.isGrounded(); ++i) m.move({0, -0.5f, 0}, 0.02f);
    EXPECT_TRUE(m.isGrounded());
    EXPECT_TRUE(m.collisionFlags() & Below);
    EXPECT_NEAR(m.position().y, shape.skinWidth, 0.02f) << "rests a skin width above the floor";
    // Walking on flat ground keeps it grounded.
    EXPECT_TRUE(walk(m, {4, 0, 0}, 25) & Below);
    // 25 steps at 4 m/s for 0.02 s each make 2 m.
    EXPECT_NEAR(m.position().x, 2.0f, 0.05f);
}

TEST_F(MotorFixture, WallStopsItAndItSlidesAlong) {
    box({0.5f, 3, 20}, {3, 3, 0});
    CharacterMotor m(scene, shape, {0, 0.1f, 0}, kPlayerLayer, nullptr);
    int flags = None;
    // Flags are gathered over all the moves, so a wall contact in any one of them counts.
    // Unhindered, the motor would cover 8 m on each axis.
    for (int i = 0; i < 100; ++i) flags |= m.move(Vector3{4, -2, 4} * 0.02f, 0.02f);
    EXPECT_TRUE(flags & Sides);
    // The wall's face is at x = 2.5, so the capsule's centre should halt near 2.0. The lower bound
    // below shows that it did reach the wall.
    EXPECT_LT(m.position().x, 2.5f - shape.radius + 0.01f) << "never enters the wall";
    EXPECT_GT(m.position().x, 1.8f);
    EXPECT_GT(m.position().z, 7.0f) << "keeps the motion along the wall";
    EXPECT_TRUE(m.isGrounded());
}

TEST_F(MotorFixture, ClimbsWalkableSlopesButNotSteepOnes) {
    struct Case {
        float degrees;
        bool climbs;
    };
    // The two angles lie on either side of the 45 degree limit, and each gets its own scene so
    // that the ramps never meet.
    for (Case c : {Case{30, true}, Case{60, false}}) {
        PhysicsScene local;
        ColliderDesc floor;
        floor.shape = ShapeDesc::Box({50, 0.5f, 50});
        floor.position = {0, -0.5f, 0};
        local.addCollider(floor);
        // A ramp rising towards +x, its lower edge at x = 2.
        float a = c.degrees * engine::Mathf::Deg2Rad;
        ColliderDesc ramp;
        ramp.shape = ShapeDesc::Box({10, 0.5f, 5});
        ramp.rotation = Quaternion::AngleAxis(c.degrees, {0, 0, 1});
        // Starts at the lower edge, goes 10 up the slope to the middle of the top face, then half
        // a metre in along the ramp's normal to the box's centre. At 30 degrees that is about
        // (10.91, 4.57).
        ramp.position = Vector3{2 + 10 * std::cos(a), 10 * std::sin(a), 0} +
                        ramp.rotation * Vector3{0, -0.5f, 0};
        local.addCollider(ramp);
        CharacterMotor m(local, shape, {0, 0.1f, 0}, kPlayerLayer, nullptr);
        for (int i = 0; i < 150; ++i) m.move(Vector3{4, -2, 0} * 0.02f, 0.02f);
        if (c.climbs) {
            EXPECT_GT(m.position().y, 1.0f) << c.degrees << " degrees";
            EXPECT_TRUE(m.isGrounded()) << "grounded on a walkable slope";
        } else {
            EXPECT_LT(m.position().y, 0.5f) << c.degrees << " degrees";
            EXPECT_LT(m.position().x, 2.6f);
        }
    }
}

TEST_F(MotorFixture, StepsUpSmallStepsOnly) {
    box({1, 0.1f, 5}, {4, 0.1f, 0});   // 0.2 high: within the step offset
    box({1, 0.3f, 5}, {4, 0.3f, 10});  // 0.6 high: a wall for the capsule
    CharacterMotor low(scene, shape, {0, 0.1f, 0}, kPlayerLayer, nullptr);
    // 70 steps at 3 m/s make 4.2 m, which ends on top of the step, between its edges at x = 3 and
    // x = 5.
    walk(low, {3, 0, 0}, 70);
    EXPECT_NEAR(low.position().y, 0.2f + shape.skinWidth, 0.05f);
    EXPECT_GT(low.position().x, 3.5f);
    EXPECT_TRUE(low.isGrounded());

    CharacterMotor high(scene, shape, {0, 0.1f, 10}, kPlayerLayer, nullptr);
    walk(high, {3, 0, 0}, 70);
    EXPECT_LT(high.position().y, 0.2f);
    // The face is at x = 3, so a capsule of radius 0.5 stops near 2.5.
    EXPECT_LT(high.position().x, 2.6f);
}

TEST_F(MotorFixture, CeilingReportsAbove) {
    box({5, 0.5f, 5}, {0, 3, 0});  // underside at 2.5
    CharacterMotor m(scene, shape, {0, 0.1f, 0}, kPlayerLayer, nullptr);
    // The head starts at 2.1 and would reach 3.1, well past the underside.
    CollisionFlags f = m.move({0, 1, 0}, 0.02f);
    EXPECT_TRUE(f & Above);
    EXPECT_LT(m.position().y + shape.height, 2.5f);
}

TEST_F(MotorFixture, PushedOutOfOverlapAndIgnoresTriggersAndDisabledState) {
    ColliderDesc t;
    t.shape = ShapeDesc::Box({1, 1, 1});
    t.position = {2, 1, 0};
    t.isTrigger = true;
    scene.addCollider(t);
    CharacterMotor m(scene, shape, {0, -0.3f, 0}, kPlayerLayer, nullptr);  // sunk into the floor
    // A move of zero length must still resolve the overlap, lifting the feet from -0.3 to about
    // floor level.
    m.move({0, 0, 0}, 0.02f);
    EXPECT_GT(m.position().y, -0.01f);
    // Asks for 4 m, enough to pass the trigger, which spans x = 1 to 3.
    walk(m, {4, 0, 0}, 50);
    EXPECT_GT(m.position().x, 3.5f) << "walks through the trigger";
    m.setEnabled(false);
    Vector3 before = m.position();
    // While disabled, a move reports no contacts and leaves the position exactly as it was.
    EXPECT_EQ(m.move({1, 0, 0}, 0.02f), None);
    EXPECT_EQ(m.position(), before);
}
