// The physics components in a running World: transforms followed, messages delivered to
// both objects once per entry and exit, bodies leading their transforms.
#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/body_rig.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/joints.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

using namespace physics;
using engine::GameObject;

namespace {

// Counts the physics messages its own object receives and keeps details of the latest one. Put on
// both objects of a pair, it shows that each side was told. The other object is kept by name, so
// the record can still be read after that object is gone.
struct Recorder : engine::Behaviour {
    int enters = 0, exits = 0, stays = 0, collisions = 0;
    std::string lastOther;
    Vector3 lastNormal{};
    Vector3 lastVelocity{};
    void OnTriggerEnter(Collider& other) override {
        ++enters;
        lastOther = other.gameObject().name();
    }
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider& other) override {
        ++exits;
        lastOther = other.gameObject().name();
    }
    void OnCollisionEnter(const Collision& c) override {
        ++collisions;
        lastOther = c.gameObject->name();
        // A collision without contact points leaves the previous normal in place, so lastNormal
        // may be older than lastOther and lastVelocity.
        if (c.contactCount() > 0) lastNormal = c.GetContact(0).normal;
        lastVelocity = c.relativeVelocity;
    }
};

// Walks its controller along x at a steady speed each physics step.
struct Walker : engine::Behaviour {
    // In metres per second; a test can change it between runs to turn the walk round or stop it.
    Vector3 speed{3, 0, 0};
    void FixedUpdate() override {
        // The constant 2 m/s downwards presses the controller onto the floor, which isGrounded()
        // needs when the walk is level. Scaling by the step's time turns the speed into a
        // distance, so 4 s of walking at 3 m/s covers 12 m at whatever step length.
        GetComponent<CharacterController>()->Move((speed + Vector3{0, -2, 0}) *
                                                  engine::Time::deltaTime());
    }
};

// Gives each test a fresh world. The scope is declared after the world because it is built from
// it, and members are destroyed in reverse order, so the scope ends while the world still exists.
struct ComponentFixture : ::testing::Test {
    engine::World world{engine::WorldOptions::ForTest("physics")};
    engine::World::Scope scope{world};

    // A slab whose top lies at y = 0: setSize takes full lengths, so a height of 1 centred at -0.5
    // spans -1 to 0. Heights in the tests can therefore be read as heights above the floor. It
    // reaches 20 m from the origin along x and z.
    GameObject& floor() {
        GameObject& f = GameObject::Create(world, "Floor");
        f.transform().setPosition({0, -0.5f, 0});
        f.AddComponent<BoxCollider>().setSize({40, 1, 40});
        return f;
    }
};

}  // namespace

TEST_F(ComponentFixture, ControllerWalkingThroughTriggerFiresOncePerEntryAndExitOnBoth) {
    floor();
    GameObject& zone = GameObject::Create(world, "Zone");
    zone.transform().setPosition({3, 1, 0});
    auto& box = zone.AddComponent<BoxCollider>();
    // With its centre at x = 3 and a full width of 2, the zone spans x from 2 to 4.
    box.setSize({2, 2, 2});
    box.setTrigger(true);
    auto& zoneLog = zone.AddComponent<Recorder>();

    GameObject& player = GameObject::Create(world, "Player");
    player.setTag("Player");
    player.setLayer(kPlayerLayer);
    player.transform().setPosition({-2, 1.1f, 0});
    player.AddComponent<CharacterController>();
    auto& walker = player.AddComponent<Walker>();
    auto& playerLog = player.AddComponent<Recorder>();

    // Stay messages are asked for here because the stays check below counts them.
    PhysicsWorld::Of(world).setReportTriggerStay(true);
    // From x = -2 the walk ends near x = 10, well past the zone's far side at 4, so the exit has
    // been delivered by then.
    world.stepFor(4.0f);  // 12 m: through the zone and out
    EXPECT_EQ(zoneLog.enters, 1);
    EXPECT_EQ(zoneLog.exits, 1);
    EXPECT_EQ(zoneLog.lastOther, "Player");
    EXPECT_EQ(playerLog.enters, 1);
    EXPECT_EQ(playerLog.exits, 1);
    EXPECT_EQ(playerLog.lastOther, "Zone");
    // Crossing 2 m at 3 m/s takes about 0.67 s, which is many physics steps; more than ten stays
    // shows that the message repeats while the overlap lasts.
    EXPECT_GT(zoneLog.stays, 10);
    EXPECT_GT(player.transform().position().x, 8.0f) << "the controller moved its transform";
    EXPECT_TRUE(player.GetComponent<CharacterController>()->isGrounded());

    // Walking back in and standing still: one more entry, no exit.
    walker.speed = {-3, 0, 0};
    // Going back 3 x 2.5 = 7.5 m from about x = 10 ends near 2.5, inside the zone. The second
    // after it, at zero speed, would show up false exits or repeated entries from a controller
    // that is only pressed downwards.
    world.stepFor(2.5f);
    walker.speed = {};
    world.stepFor(1.0f);
    EXPECT_EQ(zoneLog.enters, 2);
    EXPECT_EQ(zoneLog.exits, 1);
}

// Nothing calls Move() here. The overlap changes because a transform was written directly, first
// the trigger's and then the controller's, and the next steps must pick up both.
TEST_F(ComponentFixture, TeleportedControllerAndMovedTriggerAreFollowed) {
    floor();
    GameObject& zone = GameObject::Create(world, "Zone");
    zone.transform().setPosition({20, 1, 0});
    auto& box = zone.AddComponent<BoxCollider>();
    box.setTrigger(true);
    auto& log = zone.AddComponent<Recorder>();
    GameObject& player = GameObject::Create(world, "Player");
    player.transform().setPosition({0, 1.1f, 0});
    player.AddComponent<CharacterController>();
    world.stepFor(0.1f);
    // Guards the next check: the pair starts 20 m apart, so the single entry counted later can
    // only come from moving the zone.
    EXPECT_EQ(log.enters, 0);
    zone.transform().setPosition({0, 1, 0});  // the zone comes to the player
    world.stepFor(0.1f);
    EXPECT_EQ(log.enters, 1);
    player.transform().setPosition({-20, 1.1f, 0});  // and the player jumps away
    world.stepFor(0.1f);
    EXPECT_EQ(log.exits, 1);
}

TEST_F(ComponentFixture, ControllerIgnoresTheCollidersItsPairsIgnore) {
    floor();
    // A player carries its own body inside its capsule: neither may push the other. The
    // pair is asked for while the player is being built, before its colliders are live.
    GameObject& player = GameObject::Create(world, "Player");
    // Inactive before any component is added, so the colliders do not go live until
    // SetActive(true). The ignored pair has to be remembered from now until then.
    player.SetActive(false);
    player.transform().setPosition({0, 1.1f, 0});
    auto& capsule = player.AddComponent<CharacterController>();
    GameObject& body = GameObject::Create(world, "Body");
    body.transform().setParent(&player.transform(), false);
    // The offset makes a failure visible: the box spans x from 0.05 to 0.35, so if it pushed the
    // capsule, the push would be to one side and the x and z checks below would catch it.
    body.transform().setLocalPosition({0.2f, 0, 0});
    auto& box = body.AddComponent<BoxCollider>();
    box.setSize({0.3f, 1.5f, 0.3f});
    body.AddComponent<Rigidbody>().setKinematic(true);  // a ragdoll bone: its body comes later
    Physics::IgnoreCollision(capsule, box);
    player.SetActive(true);
    for (int i = 0; i < 30; ++i) {
        world.step();
        // Asks for 0.2 m down 30 times, 6 m in all from a height of 1.1, so the floor has to stop
        // the capsule. Ignoring the body's box must not make it ignore the floor too.
        capsule.Move(Vector3{0, -0.2f, 0});
    }
    EXPECT_NEAR(player.transform().position().x, 0.0f, 1e-3f);
    EXPECT_NEAR(player.transform().position().z, 0.0f, 1e-3f);
    EXPECT_TRUE(capsule.isGrounded());
}

// Throws a bouncy ball and follows it from first impact to rest. Recorder counts entries into
// contact, so two or more collisions mean that the ball left the floor in between.
TEST_F(ComponentFixture, GrenadeBouncesRestsAndReportsItsImpact) {
    floor();
    GameObject& g = GameObject::Create(world, "Grenade");
    g.transform().setPosition({0, 4, 0});
    auto& sphere = g.AddComponent<SphereCollider>();
    sphere.setRadius(0.1f);
    sphere.setMaterial(0.6f, 0.5f);
    auto& body = g.AddComponent<Rigidbody>();
    body.setMass(0.4f);
    body.setVelocity({4, 2, 0});
    auto& log = g.AddComponent<Recorder>();
    float peakAfterImpact = 0;
    // 720 steps, long enough for the bounces and the roll to die out before the position and speed
    // are checked.
    for (int i = 0; i < 60 * 12; ++i) {
        world.step();
        // Heights count only after the first impact; otherwise the throw from y = 4 would pass the
        // peak check with no bounce at all.
        if (log.collisions > 0)
            peakAfterImpact = std::max(peakAfterImpact, g.transform().position().y);
    }
    ASSERT_GE(log.collisions, 2) << "bounced";
    EXPECT_EQ(log.lastOther, "Floor");
    // The message was received by the grenade, so the normal points from the floor up to it, close
    // to (0, 1, 0).
    EXPECT_NEAR(log.lastNormal.y, 1.0f, 0.05f) << "normal points towards the grenade";
    EXPECT_GT(peakAfterImpact, 0.2f) << "rose well above its resting height";
    // A ball of radius 0.1 lying on a floor with its top at y = 0 has its centre at 0.1.
    EXPECT_NEAR(g.transform().position().y, 0.1f, 0.03f);
    EXPECT_LT(body.velocity().magnitude(), 0.05f);
    EXPECT_GT(g.transform().position().x, 2.0f);
}

TEST_F(ComponentFixture, QueriesReturnComponentsWithTagsAndLayers) {
    floor();
    GameObject& target = GameObject::Create(world, "Target");
    target.setTag("BodyPart");
    target.setLayer(kPlayerLayer);
    target.transform().setPosition({5, 1, 0});
    target.AddComponent<CapsuleCollider>();
    RaycastHit hit;
    // The ray runs level at y = 1, parallel to the floor's top, so the capsule at x = 5 is the one
    // thing in its way.
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit, 100));
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(hit.collider->tag(), "BodyPart");
    // With the target's layer taken out of the mask the same ray meets nothing, which also shows
    // that the floor played no part in the first hit.
    EXPECT_FALSE(
        Physics::Raycast({0, 1, 0}, {1, 0, 0}, 100, LayerMask::all().without(kPlayerLayer)));
    std::vector<Collider*> found;
    EXPECT_EQ(Physics::OverlapSphere({5, 1, 0}, 0.2f, found), 1);
    EXPECT_EQ(found.front(), target.GetComponent<CapsuleCollider>());
    // The layer follows the object; the scene sees it from the next sync.
    target.setLayer(kIgnoreRaycastLayer);
    // A changed layer reaches the scene with a sync. Without this call the ray below would be
    // tested against the layer the target had before.
    Physics::SyncTransforms();
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit, 100, LayerMask::defaultRaycast()));
    // Unlike the layer, switching an object off and on shows in queries at once: no sync or step
    // stands between these calls and the rays after them.
    target.SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit, 100, LayerMask::all()));
    target.SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit, 100, LayerMask::all()));
    // The immediate form, as the ray on the next line runs without a world step and must already
    // miss.
    engine::DestroyImmediate(&target);
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit, 100, LayerMask::all()));
}

TEST_F(ComponentFixture, IgnoredPairNeitherCollidesNorReports) {
    floor();
    // Builds a dynamic ball of radius 0.25 with its own Recorder. The return type is spelled out
    // because a lambda would otherwise deduce a plain GameObject and return a copy instead of the
    // object in the world.
    auto makeBall = [&](const char* name, Vector3 at) -> GameObject& {
        GameObject& b = GameObject::Create(world, name);
        b.transform().setPosition(at);
        b.AddComponent<SphereCollider>().setRadius(0.25f);
        b.AddComponent<Rigidbody>();
        b.AddComponent<Recorder>();
        return b;
    };
    GameObject& low = makeBall("Low", {0, 0.25f, 0});
    GameObject& high = makeBall("High", {0, 2, 0});
    // Both balls stand on x = z = 0, so without this the high one would land on the low one. The
    // call takes the colliders, not the objects.
    Physics::IgnoreCollision(*low.GetComponent<Collider>(), *high.GetComponent<Collider>());
    world.stepFor(2.0f);
    // Lying on the floor puts the centre at 0.25. Stopped on top of the low ball it would be at
    // 0.25 + 0.5 = 0.75, so 0.3 tells the two apart.
    EXPECT_LT(high.transform().position().y, 0.3f) << "fell through the ignored ball";
    // lastOther keeps the latest partner, so a collision with the low ball after the landing would
    // overwrite "Floor" here.
    EXPECT_EQ(high.GetComponent<Recorder>()->lastOther, "Floor");
}

TEST_F(ComponentFixture, DestroyingAnObjectInsideATriggerIsQuiet) {
    floor();
    GameObject& zone = GameObject::Create(world, "Zone");
    zone.transform().setPosition({0, 1, 0});
    zone.AddComponent<BoxCollider>().setTrigger(true);
    auto& log = zone.AddComponent<Recorder>();
    GameObject& ball = GameObject::Create(world, "Ball");
    ball.transform().setPosition({0, 1, 0});
    ball.AddComponent<SphereCollider>();
    // Kinematic, so the ball hangs in the middle of the trigger and cannot fall out, which would
    // send a real exit.
    ball.AddComponent<Rigidbody>().setKinematic(true);
    world.stepFor(0.1f);
    EXPECT_EQ(log.enters, 1);
    engine::Destroy(&ball);
    world.stepFor(0.2f);
    // Entries and exits therefore need not balance: code that tracks who is inside a trigger has
    // to drop destroyed objects by itself.
    EXPECT_EQ(log.exits, 0) << "a destroyed collider sends no exit";
}

// No floor here: if the joint did not form, the arm would simply fall and the distance check would
// fail with it.
TEST_F(ComponentFixture, RagdollChainHangsFromItsJoints) {
    GameObject& root = GameObject::Create(world, "Anchor");
    root.transform().setPosition({0, 5, 0});
    root.AddComponent<SphereCollider>().setRadius(0.1f);
    root.AddComponent<Rigidbody>().setKinematic(true);
    GameObject& arm = GameObject::Create(world, "Arm");
    arm.transform().setPosition({0.6f, 5, 0});
    arm.AddComponent<CapsuleCollider>().setRadius(0.1f);
    arm.AddComponent<Rigidbody>();
    auto& joint = arm.AddComponent<CharacterJoint>();
    // In the arm's own space: the arm at (0.6, 5, 0) plus (-0.6, 0, 0) gives (0, 5, 0), the centre
    // of the anchor object. The arm can swing but its centre stays 0.6 m from that point.
    joint.anchor = {-0.6f, 0, 0};
    joint.setConnectedBody(root.GetComponent<Rigidbody>());
    // The arm swings right beside the sphere it hangs from; contact between the two would work
    // against the joint.
    Physics::IgnoreCollision(*root.GetComponent<Collider>(), *arm.GetComponent<Collider>());
    world.stepFor(2.0f);
    EXPECT_TRUE(joint.isCreated());
    EXPECT_NEAR(Vector3::Distance(arm.transform().position(), {0, 5, 0}), 0.6f, 0.1f);
}

TEST_F(ComponentFixture, BodyRigHasTaggedHitBoxesAndFallsAsARagdoll) {
    floor();
    GameObject& body = GameObject::Create(world, "Body");
    body.transform().setPosition({0, 0, 0});
    BodyRig& rig = BodyRig::Build(body, DefaultHumanoid(1.8f));
    ASSERT_NE(rig.bone(HumanBone::Head), nullptr);
    EXPECT_NE(rig.bone(HumanBone::RightHand), nullptr);
    // The bone exists and can be used as an attachment point, yet collider() gives null for it, so
    // callers must check before using the result.
    EXPECT_EQ(rig.collider(HumanBone::RightHand), nullptr) << "hands hold weapons, not hit boxes";
    world.stepFor(0.5f);
    // Kinematic: the body stands where the animation puts it, and rays find its hit boxes.
    float headHeight = rig.bone(HumanBone::Head)->position().y;
    EXPECT_NEAR(headHeight, 1.57f, 0.05f);
    RaycastHit hit;
    // The ray comes from the side, 0.1 m above the head bone's own position, and must still meet
    // the head's box. The mask keeps it to the layer on which the rig puts its hit boxes.
    ASSERT_TRUE(Physics::Raycast({-3, headHeight + 0.1f, 0}, {1, 0, 0}, hit, 10,
                                 LayerMask::only(kPlayerLayer)));
    EXPECT_EQ(hit.collider, rig.collider(HumanBone::Head));
    EXPECT_EQ(hit.collider->tag(), "BodyPart");

    // Must come before the explosion: while the bones are kinematic, forces do not move them.
    rig.SetRagdoll(true);
    // The blast is centred 1 m behind the body at z = -1 and reaches 7 m, so it pushes towards +z;
    // the last check of this test looks for that drift.
    rig.AddExplosionForce(40, {0, 1, -1}, 7);
    world.stepFor(4.0f);
    float top = 0;
    // Takes the highest bone, so a single limb left standing or hanging in the air fails the
    // check.
    for (const BodyRig::Bone& b : rig.bones()) top = std::max(top, b.transform->position().y);
    EXPECT_LT(top, 0.8f) << "collapsed onto the floor";
    EXPECT_GT(rig.bone(HumanBone::Hips)->position().y, 0.0f) << "on the floor, not through it";
    float neck = Vector3::Distance(rig.bone(HumanBone::Head)->position(),
                                   rig.bone(HumanBone::Spine)->position());
    // Head and spine are separate bodies once the ragdoll is on, and only the joints hold them at
    // this distance through fall and blast.
    EXPECT_NEAR(neck, 0.5f, 0.1f) << "joints keep the parts together";
    EXPECT_GT(rig.bone(HumanBone::Hips)->position().z, 0.05f) << "thrown away from the blast";
}

// The dead lie still in numbers: a ragdoll at rest must fall asleep soon, yet wake for a blast
// and fall again when what it lies on goes.
TEST_F(ComponentFixture, ARestingRagdollSleepsAndWakesForABlastOrWhenItsFloorGoes) {
    GameObject& ground = floor();
    GameObject& body = GameObject::Create(world, "Body");
    BodyRig& rig = BodyRig::Build(body, DefaultHumanoid(1.8f));
    world.stepFor(0.2f);
    rig.SetRagdoll(true);
    // True when no bone has an awake body. Bones without a body are skipped, so a rig with no
    // bodies at all would count as asleep; the ASSERT_FALSE just below rules that case out.
    auto asleep = [&] {
        for (const BodyRig::Bone& b : rig.bones())
            if (b.body && !b.body->IsSleeping()) return false;
        return true;
    };
    ASSERT_FALSE(asleep());
    EXPECT_TRUE(world.stepUntil(asleep, 3.5f)) << "asleep within moments of coming to rest";
    // Its bones still take rays where it lies.
    Vector3 head = rig.bone(HumanBone::Head)->position();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(head + Vector3{0, 2, 0}, {0, -1, 0}, hit, 4,
                                 LayerMask::only(kPlayerLayer)));
    // Compares the root object and not the head's collider, because another limb of the same body
    // may lie across the head.
    EXPECT_EQ(hit.collider->gameObject().transform().root().gameObject().name(), "Body");

    const Vector3 hips = rig.bone(HumanBone::Hips)->position();
    // Set below and behind the hips, so the blast lifts the body as well as pushing it along z.
    rig.AddExplosionForce(40, hips + Vector3{0, -0.5f, -1}, 7);
    // Checked before any step: applying the force must itself wake the bodies, or the sleeping
    // ragdoll would ignore the blast.
    EXPECT_FALSE(asleep()) << "a blast wakes it";
    world.stepFor(0.3f);
    EXPECT_GT(Vector3::Distance(rig.bone(HumanBone::Hips)->position(), hips), 0.2f)
        << "and throws it";

    // Lets the body settle a second time, so that the height taken next is a resting height and
    // every body is asleep when the floor goes.
    ASSERT_TRUE(world.stepUntil(asleep, 6.0f));
    const float lying = rig.bone(HumanBone::Hips)->position().y;
    // A sleeping body is not simulated, so it would stay hanging in the air unless removing its
    // support woke it.
    ground.SetActive(false);
    EXPECT_FALSE(asleep()) << "its floor went";
    world.stepFor(0.5f);
    // Half a second of free fall covers about 1.2 m, so a drop of 0.5 m leaves room for a slow
    // start.
    EXPECT_LT(rig.bone(HumanBone::Hips)->position().y, lying - 0.5f) << "and it falls";
}

// A living player's hit boxes are plain colliders on bones that follow the player's object:
// rays find them where the parent took them, and their joints form once the bodies exist.
TEST_F(ComponentFixture, HitBoxesFollowTheirParentAndJointsFormWhenBodiesComeAlive) {
    GameObject& player = GameObject::Create(world, "Player");
    GameObject& body = GameObject::Create(world, "Body");
    // From here the rig moves only through its parent: the loop below writes the player's
    // transform and never the body's.
    body.transform().setParent(&player.transform(), false);
    BodyRig& rig = BodyRig::Build(body, DefaultHumanoid(1.8f));
    // Turns off the bodies but leaves the colliders, so rays can still hit the bones while the
    // joints have nothing to connect.
    for (const BodyRig::Bone& b : rig.bones())
        if (b.body) b.body->setEnabled(false);  // animated: no bodies, only hit boxes
    world.stepFor(0.1f);
    for (const BodyRig::Bone& b : rig.bones())
        for (Joint* j : b.transform->gameObject().GetComponents<Joint>())
            EXPECT_FALSE(j->isCreated()) << "no joint without bodies";

    // Two places with different turns, 3 x 30 = 90 degrees and -2 x 30 = -60, so a hit box that
    // followed only the position, or only the first move, would be missed.
    for (float x : {3.0f, -2.0f}) {
        player.transform().setPosition({x, 0, 5});
        player.transform().setRotation(Quaternion::Euler(0, x * 30, 0));
        world.stepFor(0.05f);
        Vector3 head = rig.bone(HumanBone::Head)->position();
        RaycastHit hit;
        // Starts 3 m in front of the head along z and is 6 m long. The head's collider must be the
        // first thing hit, so a box left at the previous place fails the test.
        ASSERT_TRUE(Physics::Raycast(head + Vector3{0, 0.1f, -3}, {0, 0, 1}, hit, 6,
                                     LayerMask::only(kPlayerLayer)))
            << "the head where the player stands at x " << x;
        EXPECT_EQ(hit.collider, rig.collider(HumanBone::Head));
    }

    // Bodies first, then the ragdoll: the joints need live bodies at both ends before they can
    // form.
    for (const BodyRig::Bone& b : rig.bones())
        if (b.body) b.body->setEnabled(true);
    rig.SetRagdoll(true);
    world.stepFor(0.05f);
    int joints = 0;
    for (const BodyRig::Bone& b : rig.bones())
        for (Joint* j : b.transform->gameObject().GetComponents<Joint>()) {
            EXPECT_TRUE(j->isCreated()) << b.transform->gameObject().name();
            ++joints;
        }
    // The number keeps the loops honest: a rig without any joint would pass each isCreated() check
    // by having nothing to check.
    EXPECT_EQ(joints, 10);
}

TEST_F(ComponentFixture, ShapesFollowTheTransformsScale) {
    GameObject& crate = GameObject::Create(world, "Crate");
    crate.transform().setPosition({0, 0, 0});
    crate.AddComponent<BoxCollider>();  // 1 m
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit, 10));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    crate.transform().setLocalScale({4, 1, 1});
    // The ray reads the scene and not the transform, so the new scale has to be pushed across
    // first, as no step runs here.
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit, 10));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
}
