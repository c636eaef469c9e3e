// Bodies, forces, contact changes and trigger pairs on a small scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/physics/physics_scene.h"

using namespace physics;

namespace {

// Adds a box without a body, which makes it static until setBody is called. The size is given in
// half extents, so {20, 0.5, 20} is a slab 1 m thick, and at y = -0.5 its top lies at y = 0.
ColliderId addBox(PhysicsScene& s, Vector3 half, Vector3 pos, bool trigger = false,
                  float bounce = 0) {
    ColliderDesc d;
    d.shape = ShapeDesc::Box(half);
    d.position = pos;
    d.isTrigger = trigger;
    d.bounciness = bounce;
    return s.addCollider(d);
}

// Adds a dynamic ball of radius 0.1 and mass 0.4; the numbers in the tests build on both. At rest
// on a floor at y = 0 its centre is at 0.1, and an impulse of 0.4 changes its speed by 1 m/s. A
// default BodyDesc is dynamic, so only the mass is set.
ColliderId addBall(PhysicsScene& s, Vector3 pos, float bounce = 0) {
    ColliderDesc d;
    d.shape = ShapeDesc::Sphere(0.1f);
    d.position = pos;
    d.bounciness = bounce;
    ColliderId id = s.addCollider(d);
    BodyDesc b;
    b.mass = 0.4f;
    s.setBody(id, b);
    return id;
}

// Default values for all but the kind, for tests where nothing else about the body matters.
BodyDesc bodyOf(BodyKind kind) {
    BodyDesc d;
    d.kind = kind;
    return d;
}

// The scene's list covers the latest step, so this is a count for one step. A test that wants a
// total has to add it up after each step, as the grenade test does.
int countEvents(const PhysicsScene& s, ContactPhase phase, bool trigger) {
    return static_cast<int>(std::count_if(
        s.events().begin(), s.events().end(),
        [&](const ContactEvent& e) { return e.phase == phase && e.trigger == trigger; }));
}

}  // namespace

TEST(Dynamics, GrenadeBouncesThenComesToRest) {
    PhysicsScene scene;
    // A bounciness of 0.6 is set on the floor as well as on the ball, so the result does not hang
    // on how two different values would be combined.
    addBox(scene, {20, 0.5f, 20}, {0, -0.5f, 0}, false, 0.6f);
    ColliderId grenade = addBall(scene, {0, 3, 0}, 0.6f);
    scene.setVelocity(grenade, {3, 0, 0});
    // A negative turn about z rolls towards +x, the way the ball is thrown. With a radius of 0.1,
    // 5 rad/s corresponds to rolling at 0.5 m/s.
    scene.setAngularVelocity(grenade, {0, 0, -5});
    bool wentUpAfterImpact = false;
    int enters = 0;
    // 1000 steps of 0.02 s, 20 s in all, so that bouncing and rolling are over before the checks
    // for rest.
    for (int i = 0; i < 50 * 20; ++i) {
        scene.step(0.02f);
        enters += countEvents(scene, ContactPhase::Enter, false);
        // An upward speed counts only after a first contact; more than 0.5 m/s cannot be mistaken
        // for the jitter of a ball settling on the floor.
        if (enters > 0 && scene.velocity(grenade).y > 0.5f) wentUpAfterImpact = true;
    }
    EXPECT_TRUE(wentUpAfterImpact) << "bounced off the floor";
    EXPECT_GE(enters, 2) << "touched the floor more than once";
    EXPECT_LT(scene.velocity(grenade).magnitude(), 0.05f);
    EXPECT_LT(scene.angularVelocity(grenade).magnitude(), 0.2f);
    EXPECT_NEAR(scene.position(grenade).y, 0.1f, 0.02f);
    EXPECT_GT(scene.position(grenade).x, 0.5f);
}

TEST(Dynamics, CollisionEnterCarriesContactsAndNormals) {
    PhysicsScene scene;
    ColliderId floor = addBox(scene, {20, 0.5f, 20}, {0, -0.5f, 0});
    ColliderId ball = addBall(scene, {0, 0.5f, 0});
    const ContactEvent* enter = nullptr;
    // The loop ends as soon as an event is found, before another step. That matters because enter
    // points into the scene's event list, which the next step replaces.
    for (int i = 0; i < 100 && !enter; ++i) {
        scene.step(0.02f);
        for (const ContactEvent& e : scene.events()) {
            if (e.phase == ContactPhase::Enter) enter = &e;
        }
    }
    ASSERT_NE(enter, nullptr);
    EXPECT_FALSE(enter->trigger);
    ASSERT_GE(enter->contactCount, 1u);
    // An event does not hold its contacts: firstContact and contactCount mark its range in the
    // scene's shared list, which must be read before the next step as well.
    const ContactPoint& p = scene.contactPoints()[enter->firstContact];
    // The normal points towards a, whichever of the two a is.
    float towardsA = enter->a == ball ? 1.0f : -1.0f;
    EXPECT_TRUE(enter->a == floor || enter->b == floor);
    EXPECT_NEAR(p.normal.y, towardsA, 1e-2f);
    EXPECT_NEAR(p.point.y, 0.0f, 0.02f);
    // relativeVelocity is that of a as seen from b. A falling ball as a gives a negative y; the
    // floor as a gives a positive y, which the factor -1 turns negative.
    EXPECT_LT(enter->relativeVelocity.y * towardsA, 0.0f) << "the ball was falling onto the floor";
}

TEST(Dynamics, ForcesImpulsesTorqueAndExplosion) {
    PhysicsScene scene;
    // Without gravity, the speeds below come from the forces alone and can be compared with exact
    // sums.
    scene.setGravity({0, 0, 0});
    ColliderId a = addBall(scene, {0, 0, 0});
    // Impulses and velocity changes show in velocity() at once, with no step needed.
    scene.addForce(a, {0.4f, 0, 0}, ForceMode::Impulse);  // mass 0.4: 1 m/s
    EXPECT_NEAR(scene.velocity(a).x, 1.0f, 1e-4f);
    // This mode leaves the mass out: 1 m/s is added to the 1 m/s from before, giving 2.
    scene.addForce(a, {1, 0, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(scene.velocity(a).x, 2.0f, 1e-4f);
    // An acceleration takes effect over a step, so it is read after one: 10 x 0.1 = 1 m/s.
    scene.addForce(a, {0, 10, 0}, ForceMode::Acceleration);  // for one 0.1 s step: +1 m/s
    scene.step(0.1f);
    EXPECT_NEAR(scene.velocity(a).y, 1.0f, 1e-3f);
    // Clears the speed but not the position: the step above has carried the ball about 2 x 0.1 =
    // 0.2 m along x.
    scene.setVelocity(a, {});
    scene.addForceAtPosition(a, {0, 0.4f, 0}, {0.1f, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(scene.velocity(a).y, 1.0f, 1e-3f);
    // Only the size of the spin is checked, since its sign depends on the side of the centre on
    // which the impulse acts, and the ball has moved since it was created.
    EXPECT_GT(std::abs(scene.angularVelocity(a).z), 1.0f) << "off-centre impulse spins the body";
    scene.setAngularVelocity(a, {});
    scene.addTorque(a, {0, 1, 0}, ForceMode::Impulse);
    EXPECT_GT(scene.angularVelocity(a).y, 0.0f);

    ColliderId near = addBall(scene, {2, 10, 0});
    ColliderId far = addBall(scene, {20, 10, 0});
    // The full force would give 4 / 0.4 = 10 m/s. This ball is 2 m from the centre of a blast with
    // radius 5, so it must get a part of that, which is what the bounds 0 and 10 express.
    scene.addExplosionForce(near, 4, {0, 10, 0}, 5, 0, ForceMode::Impulse);
    scene.addExplosionForce(far, 4, {0, 10, 0}, 5, 0, ForceMode::Impulse);
    EXPECT_GT(scene.velocity(near).x, 0.0f) << "pushed away from the centre";
    EXPECT_LT(scene.velocity(near).x, 10.0f) << "less than the full force at a distance";
    // Compared exactly: at 20 m the ball must not be touched at all, and without gravity or a step
    // nothing else could change its speed.
    EXPECT_EQ(scene.velocity(far), Vector3{}) << "out of the radius";
}

TEST(Dynamics, KinematicBodiesIgnoreForcesAndGravity) {
    PhysicsScene scene;
    ColliderId k = addBall(scene, {0, 5, 0});
    BodyDesc kin;
    kin.kind = BodyKind::Kinematic;
    scene.setBody(k, kin);
    // A strong push before any step: if it were stored and not dropped, it would throw the ball
    // upwards in the loop that follows.
    scene.addForce(k, {0, 100, 0}, ForceMode::Impulse);
    for (int i = 0; i < 10; ++i) scene.step(0.02f);
    // An exact comparison, because a body that is never moved keeps the very number it was given.
    EXPECT_EQ(scene.position(k).y, 5.0f);
    // The default kind is dynamic. Setting it on the same collider changes the body in place, and
    // the id stays valid.
    BodyDesc dyn;
    scene.setBody(k, dyn);
    for (int i = 0; i < 10; ++i) scene.step(0.02f);
    EXPECT_LT(scene.position(k).y, 5.0f) << "falls once dynamic";
    scene.setUseGravity(k, false);
    // Switching gravity off stops the pull but not the fall already under way, so the speed has to
    // be cleared as well for the ball to hang still.
    scene.setVelocity(k, {});
    float y = scene.position(k).y;
    for (int i = 0; i < 10; ++i) scene.step(0.02f);
    EXPECT_NEAR(scene.position(k).y, y, 1e-4f);
}

// A level's static boxes become one triangle mesh; a small box dropped on it (a weapon
// thrown to the floor) must come to rest on top, wherever it lands and however fast.
TEST(Dynamics, ASmallBoxDroppedOnAMeshFloorRestsOnTop) {
    auto floor = std::make_shared<TriangleMesh>();
    // A 10 x 1 x 10 slab, top at y = 0, its faces wound outwards.
    for (int i = 0; i < 8; ++i)
        floor->vertices.push_back(
            {(i & 1) ? 5.0f : -5.0f, (i & 2) ? 0.0f : -1.0f, (i & 4) ? 5.0f : -5.0f});
    // Corners in outward order. The top face {2, 6, 7, 3} starts along (0, 0, 10) and then (10, 0,
    // 10), whose cross product is (0, 100, 0), straight up. Turned the other way round, the face
    // would look down.
    constexpr std::uint32_t kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                            {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    // Cuts each four-sided face into two triangles along the line from its first to its third
    // corner, keeping the turn of both the same.
    for (const auto& f : kFaces)
        floor->indices.insert(floor->indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    ASSERT_EQ(floor->validate(), "");
    // The starts vary height and place. The one at x = 1.2, z = 1.7 covers x from 0.8 to 1.6 and z
    // from 1.55 to 1.85, so one of its corners crosses the top's diagonal x = z, where the two
    // triangles meet.
    for (const Vector3 from : {Vector3{0, 0.2f, 1.7f}, Vector3{0, 1.5f, 1.7f},
                               Vector3{1.2f, 1.5f, 1.7f}, Vector3{-3, 3, 2}}) {
        // A new scene for each drop, while the mesh is shared by all of them through its pointer.
        PhysicsScene scene;
        ColliderDesc f;
        f.shape = ShapeDesc::Mesh(floor);
        scene.addCollider(f);
        ColliderId box = addBox(scene, {0.4f, 0.1f, 0.15f}, from);
        BodyDesc b;
        b.mass = 2.0f;
        scene.setBody(box, b);
        for (int i = 0; i < 200; ++i) scene.step(1.0f / 60.0f);
        // The box has a half height of 0.1, so lying flat on y = 0 puts its centre at 0.1.
        // Standing on an edge, or sunk into the mesh, it would miss the 1 cm margin.
        EXPECT_NEAR(scene.position(box).y, 0.1f, 0.01f)
            << "dropped from " << from.x << ", " << from.y << ", " << from.z;
    }
}

// Moves the ball by setPose in steps of 0.1 m, from -3 to 3 and back. Ball and zone touch while x
// is within 1 + 0.1 of the centre, so each pass has a clear way in and out.
TEST(Triggers, EnterAndExitOncePerPassage) {
    PhysicsScene scene;
    scene.setGravity({0, 0, 0});
    ColliderId zone = addBox(scene, {1, 1, 1}, {0, 0, 0}, true);
    ColliderId mover = addBall(scene, {-3, 0, 0});
    BodyDesc kin;
    kin.kind = BodyKind::Kinematic;
    // Kinematic, so that the ball goes exactly where setPose puts it; the zone is a trigger, so
    // the pair reports even without a dynamic body.
    scene.setBody(mover, kin);
    int enters = 0, exits = 0, stays = 0;
    // Set before the first step because the stays check at the end counts on it.
    scene.reportStay = true;
    // Through the zone and back again: two entries, two exits.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i <= 60; ++i) {
            // The second pass starts at 3, where the first one ended, so there is no jump through
            // the zone between them.
            float x = pass == 0 ? -3 + i * 0.1f : 3 - i * 0.1f;
            scene.setPose(mover, {x, 0, 0}, Quaternion::identity());
            scene.step(0.02f);
            for (const ContactEvent& e : scene.events()) {
                EXPECT_TRUE(e.trigger);
                EXPECT_TRUE((e.a == zone && e.b == mover) || (e.a == mover && e.b == zone));
                // The phase test gives true or false, which adds 1 or 0, so one event raises
                // exactly one of the three counters.
                enters += e.phase == ContactPhase::Enter;
                exits += e.phase == ContactPhase::Exit;
                stays += e.phase == ContactPhase::Stay;
            }
        }
    }
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(exits, 2);
    // About 20 poses of each pass lie inside the zone and the first of them is an entry, so the
    // two passes together give well over 20 stays.
    EXPECT_GT(stays, 20);
}

// Only a dynamic body or a trigger makes a pair report anything: kinematic and static
// colliders overlapping each other stay silent, whatever their kinds.
TEST(Triggers, PairsReportWithADynamicBodyOrATriggerOnly) {
    struct Case {
        const char* name;
        BodyKind a, b;
        bool aTrigger;
        int enters;
    };
    const Case cases[] = {
        {"static and kinematic", BodyKind::Static, BodyKind::Kinematic, false, 0},
        {"kinematic and kinematic", BodyKind::Kinematic, BodyKind::Kinematic, false, 0},
        {"static and dynamic", BodyKind::Static, BodyKind::Dynamic, false, 1},
        {"kinematic and dynamic", BodyKind::Kinematic, BodyKind::Dynamic, false, 1},
        {"static trigger and kinematic", BodyKind::Static, BodyKind::Kinematic, true, 1},
        {"kinematic trigger and static", BodyKind::Kinematic, BodyKind::Static, true, 1},
    };
    for (const Case& c : cases) {
        PhysicsScene scene;
        scene.setGravity({0, 0, 0});
        ColliderId a = addBox(scene, {1, 1, 1}, {0, 0, 0}, c.aTrigger);
        // Half a metre away from a box of the same size, so each pair overlaps deeply from the
        // start and only the kinds and the trigger flag decide the outcome.
        ColliderId b = addBox(scene, {1, 1, 1}, {0.5f, 0, 0});
        // Static is the state of a collider without a body, so for that kind setBody is left out.
        if (c.a != BodyKind::Static) scene.setBody(a, bodyOf(c.a));
        if (c.b != BodyKind::Static) scene.setBody(b, bodyOf(c.b));
        scene.step(0.02f);
        // aTrigger also picks which events are counted, so a trigger case that reported an
        // ordinary collision would count 0 and fail.
        EXPECT_EQ(countEvents(scene, ContactPhase::Enter, c.aTrigger), c.enters) << c.name;
    }
    // Turning a collider into a trigger makes its pairs report.
    PhysicsScene scene;
    ColliderId zone = addBox(scene, {1, 1, 1}, {0, 0, 0});
    ColliderId mover = addBox(scene, {1, 1, 1}, {0.5f, 0, 0});
    scene.setBody(mover, bodyOf(BodyKind::Kinematic));
    scene.step(0.02f);
    // The starting point for what follows: the two already overlap, and nothing has been reported.
    EXPECT_TRUE(scene.events().empty());
    // The boxes do not move between the two steps. The entry comes from the change of the flag
    // alone, so a pair that has long been overlapping must be looked at anew.
    scene.setTrigger(zone, true);
    scene.step(0.02f);
    EXPECT_EQ(countEvents(scene, ContactPhase::Enter, true), 1);
}

// Both boxes lie at the origin and overlap, but neither has a body. A trigger in a level therefore
// stays silent about the walls and floors around it.
TEST(Triggers, StaticTriggerAndStaticGeometryNeverPair) {
    PhysicsScene scene;
    addBox(scene, {5, 0.5f, 5}, {0, 0, 0});
    addBox(scene, {1, 1, 1}, {0, 0, 0}, true);
    scene.step(0.02f);
    EXPECT_TRUE(scene.events().empty());
}

// Two ways to silence a pair: ball a by naming the pair, ball b by its layer. The balls themselves
// are 0.5 m apart with radii of 0.1, so they do not touch and add no events.
TEST(Triggers, IgnoredPairsAndLayerMatrixReportNothing) {
    PhysicsScene scene;
    scene.setGravity({0, 0, 0});
    ColliderId zone = addBox(scene, {1, 1, 1}, {0, 0, 0}, true);
    ColliderId a = addBall(scene, {0, 0, 0});
    ColliderId b = addBall(scene, {0.5f, 0, 0});
    scene.setLayer(b, kProjectileLayer);
    scene.ignoreCollision(zone, a);
    scene.setLayerCollision(kDefaultLayer, kProjectileLayer, false);
    scene.step(0.02f);
    EXPECT_TRUE(scene.events().empty());
    // Passing false lifts the ban on the pair. The layer rule stays in force for b, so the one
    // entry expected below belongs to a.
    scene.ignoreCollision(zone, a, false);
    // Still well inside the zone, which reaches 1 m from the origin, and 0.4 m away from ball b.
    scene.setPose(a, {0.1f, 0, 0}, Quaternion::identity());
    scene.step(0.02f);
    EXPECT_EQ(countEvents(scene, ContactPhase::Enter, true), 1);
}

TEST(Triggers, RemovedColliderLeavesNoStaleExit) {
    PhysicsScene scene;
    scene.setGravity({0, 0, 0});
    addBox(scene, {1, 1, 1}, {0, 0, 0}, true);
    ColliderId a = addBall(scene, {0, 0, 0});
    scene.step(0.02f);
    // The pair must have been reported first, or a missing exit later on would prove nothing.
    ASSERT_EQ(countEvents(scene, ContactPhase::Enter, true), 1);
    scene.removeCollider(a);
    // If the zone's old pair were kept by slot number alone, the new ball would be taken for the
    // removed one and would appear to leave the zone.
    addBall(scene, {10, 0, 0});  // reuses the slot far from the zone
    scene.step(0.02f);
    EXPECT_TRUE(scene.events().empty());
}

TEST(Joints, HingeKeepsBodiesTogether) {
    PhysicsScene scene;
    // Made kinematic below, so the anchor stays at y = 5 and carries the arm without being pulled
    // down by it.
    ColliderId anchor = addBall(scene, {0, 5, 0});
    BodyDesc kin;
    kin.kind = BodyKind::Kinematic;
    scene.setBody(anchor, kin);
    ColliderId arm = addBall(scene, {1, 5, 0});
    // The hinge sits at the anchor's centre and turns about z, with limits of a full circle, so
    // the arm can swing freely in the x-y plane at a distance of 1 m.
    int joint = scene.addHingeJoint(anchor, arm, {0, 5, 0}, {0, 0, 1}, -180, 180);
    for (int i = 0; i < 100; ++i) scene.step(0.02f);
    EXPECT_NEAR(Vector3::Distance(scene.position(arm), {0, 5, 0}), 1.0f, 0.05f)
        << "swings on its hinge";
    EXPECT_LT(scene.position(arm).y, 4.8f);
    scene.removeJoint(joint);
    for (int i = 0; i < 50; ++i) scene.step(0.02f);
    // While hinged the arm cannot get below y = 4, so a height under 2 means that the joint has
    // really let go.
    EXPECT_LT(scene.position(arm).y, 2.0f) << "falls once released";
}

// Follows one joint through changes of body kind: it lasts while both ends have a body, moving or
// not, and goes when one of them loses its body.
TEST(Joints, SurviveKindChangesAndStaleIdsRemoveNothing) {
    PhysicsScene scene;
    ColliderId a = addBall(scene, {0, 5, 0});
    ColliderId b = addBall(scene, {1, 5, 0});
    BodyDesc kin;
    kin.kind = BodyKind::Kinematic;
    scene.setBody(a, kin);
    scene.setBody(b, kin);
    // Both ends are kinematic at this moment, so the joint has nothing to hold yet, but it must be
    // kept for when one of them turns dynamic.
    int joint = scene.addHingeJoint(a, b, {0, 5, 0}, {0, 0, 1}, -180, 180);
    BodyDesc dyn;
    scene.setBody(b, dyn);  // ragdoll on: the joint keeps holding
    float lowest = 5;
    for (int i = 0; i < 50; ++i) {
        scene.step(0.02f);
        // The lowest point is kept because the arm swings past the bottom and up again, so its
        // height after the last step says little about how far it fell.
        lowest = std::min(lowest, scene.position(b).y);
        EXPECT_NEAR(Vector3::Distance(scene.position(b), {0, 5, 0}), 1.0f, 0.05f);
    }
    EXPECT_TRUE(scene.hasJoint(joint));
    EXPECT_LT(lowest, 4.2f) << "swings down, held at the anchor";
    BodyDesc none;
    none.kind = BodyKind::Static;
    // The joint is removed by the scene here, and the test still holds its id, which is now stale.
    // Giving a its body back does not bring the joint back.
    scene.setBody(a, none);  // a body that stops being one takes its joints along
    EXPECT_FALSE(scene.hasJoint(joint));
    scene.setBody(a, kin);
    int second = scene.addConeJoint(a, b, {0, 5, 0}, {1, 0, 0}, 30, 20);
    // Removing an id that no longer exists must be harmless, because the owner of a joint cannot
    // tell that a change of body kind has already taken it away.
    scene.removeJoint(joint);  // stale: must not remove the new joint in the same slot
    EXPECT_TRUE(scene.hasJoint(second));
}
