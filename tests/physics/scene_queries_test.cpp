// Queries on a small fixture: a floor, a wall, a trigger and a ball on chosen layers.
#include <gtest/gtest.h>

#include <random>

#include "platform/physics/physics_scene.h"

using namespace physics;

namespace {

// Lays the targets out along +x, so that a ray from (0, 1, 0) meets the trigger at 1.5, the wall
// at 4.5 and the ball at 7.5. Each has its own way to be filtered out, so removing one from the
// query reveals the next.
struct QueryFixture : ::testing::Test {
    PhysicsScene scene;
    ColliderId floor, wall, trigger, ball, ignored;

    void SetUp() override {
        // The top is at y = 0, so the level rays at y = 1 pass over it and a downward ray's length
        // equals its starting height.
        floor = add(ShapeDesc::Box({10, 0.5f, 10}), {0, -0.5f, 0}, kDefaultLayer);
        wall = add(ShapeDesc::Box({0.5f, 2, 5}), {5, 2, 0}, kLevelLayer);
        trigger = add(ShapeDesc::Box({0.5f, 2, 5}), {2, 2, 0}, kDefaultLayer, true);
        ball = add(ShapeDesc::Sphere(0.5f), {8, 1, 0}, kPlayerLayer);
        // Spans y from 4.5 to 5.5 above the origin: out of the way of the level rays, but the
        // first thing met by a ray falling from y = 10.
        ignored = add(ShapeDesc::Box({0.5f, 0.5f, 0.5f}), {0, 5, 0}, kIgnoreRaycastLayer);
    }
    ColliderId add(ShapeDesc shape, Vector3 pos, int layer, bool isTrigger = false) {
        ColliderDesc d;
        d.shape = shape;
        d.position = pos;
        d.layer = layer;
        d.isTrigger = isTrigger;
        return scene.addCollider(d);
    }
};

}  // namespace

TEST(Layers, NamesAndNumbers) {
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(Layers::NameToLayer("Player"), kPlayerLayer);
    // An unknown name gives -1, which is not a layer number and must be checked before it is used
    // to build a mask.
    EXPECT_EQ(Layers::NameToLayer("Nope"), -1);
    EXPECT_EQ(Layers::LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(Layers::LayerToName(40), "");
    // The unknown name is passed over: the mask holds just the bits of the two layers that exist.
    EXPECT_EQ(LayerMask::GetMask({"Default", "Player", "Nope"}).value,
              (1u << 0) | (1u << kPlayerLayer));
    EXPECT_FALSE(LayerMask::defaultRaycast().contains(kIgnoreRaycastLayer));
}

TEST_F(QueryFixture, RaycastReportsPointNormalDistanceAndCollider) {
    RaycastHit hit;
    // Triggers are ignored here because the trigger's face at x = 1.5 would be hit before the
    // wall.
    ASSERT_TRUE(scene.raycast({0, 1, 0}, {1, 0, 0}, hit, 100, LayerMask::all(),
                              QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.id, wall);
    // The wall is centred at x = 5 with a half width of 0.5, so its near face is at 4.5; its
    // normal points back at the ray's start.
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);

    // Starts at y = 3, below the box that hangs from 4.5 up, so the floor is the first thing under
    // it.
    ASSERT_TRUE(scene.raycast({0, 3, 0}, {0, -1, 0}, hit, 100));
    EXPECT_EQ(hit.id, floor);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);

    EXPECT_FALSE(scene.raycast({0, 1, 0}, {1, 0, 0}, hit, 1.0f, LayerMask::all(),
                               QueryTriggerInteraction::Ignore))
        << "the wall lies beyond the ray's length";
    EXPECT_FALSE(scene.raycast({0, 1, 0}, {0, 0, 0}, hit, 10)) << "no direction, no hit";
}

// One ray, different filters: each row names the first collider that is left once the mask and the
// trigger rule have been applied.
TEST_F(QueryFixture, MasksAndTriggerFilterDecideWhatRaysSee) {
    struct Case {
        LayerMask mask;
        QueryTriggerInteraction triggers;
        // The first two rows set this against the query's own choice, to show that Collide and
        // Ignore win over the scene's setting and that UseGlobal alone reads it.
        bool sceneHitsTriggers;
        // A default id is not valid, so valid() serves as the expected return value of the query
        // too.
        ColliderId expected;  // none = no hit
    };
    const Case cases[] = {
        {LayerMask::all(), QueryTriggerInteraction::Collide, false, trigger},
        {LayerMask::all(), QueryTriggerInteraction::Ignore, true, wall},
        {LayerMask::all(), QueryTriggerInteraction::UseGlobal, true, trigger},
        {LayerMask::all(), QueryTriggerInteraction::UseGlobal, false, wall},
        {LayerMask::all().without(kLevelLayer), QueryTriggerInteraction::Ignore, true, ball},
        {LayerMask::only(kPlayerLayer), QueryTriggerInteraction::Collide, true, ball},
        {LayerMask::only(kWaterLayer), QueryTriggerInteraction::Collide, true, ColliderId{}},
    };
    for (const Case& c : cases) {
        scene.queriesHitTriggers = c.sceneHitsTriggers;
        RaycastHit hit;
        bool any = scene.raycast({0, 1, 0}, {1, 0, 0}, hit, 100, c.mask, c.triggers);
        EXPECT_EQ(any, c.expected.valid());
        if (any) {
            EXPECT_EQ(hit.id, c.expected) << "mask " << c.mask.value;
        }
    }
}

// The same downward ray twice: the default mask looks through the box at y = 5 down to the floor,
// while a mask of all layers stops at the box.
TEST_F(QueryFixture, DefaultRaycastSkipsIgnoreRaycastLayer) {
    RaycastHit hit;
    ASSERT_TRUE(scene.raycast({0, 10, 0}, {0, -1, 0}, hit, 100));
    EXPECT_EQ(hit.id, floor);
    ASSERT_TRUE(scene.raycast({0, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::all()));
    EXPECT_EQ(hit.id, ignored);
}

TEST_F(QueryFixture, RaycastAllListsEachColliderOnceNearestFirst) {
    std::vector<RaycastHit> hits;
    int n = scene.raycastAll({0, 1, 0}, {1, 0, 0}, hits, 100, LayerMask::all(),
                             QueryTriggerInteraction::Collide);
    // Three out of five colliders: the floor lies below the ray and the fifth box hangs above it.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(hits[0].id, trigger);
    EXPECT_EQ(hits[1].id, wall);
    EXPECT_EQ(hits[2].id, ball);
    // The ball's centre is at x = 8 and its radius is 0.5, so the ray enters it at 7.5.
    EXPECT_NEAR(hits[2].distance, 7.5f, 1e-3f);
    // The vector still holds three hits from before. A query that finds nothing has to clear it,
    // so that callers can reuse one vector without reading old results.
    EXPECT_EQ(scene.raycastAll({0, 1, 0}, {1, 0, 0}, hits, 100, LayerMask::only(kWaterLayer)), 0);
    EXPECT_TRUE(hits.empty());
}

TEST_F(QueryFixture, LinecastStopsAtItsEnd) {
    RaycastHit hit;
    // The wall's face is at x = 4.5, between the two ends tried here: a line to 4 stops short of
    // it, a line to 6 passes through.
    EXPECT_FALSE(scene.linecast({0, 1, 0}, {4, 1, 0}, hit, LayerMask::all(),
                                QueryTriggerInteraction::Ignore));
    ASSERT_TRUE(scene.linecast({0, 1, 0}, {6, 1, 0}, hit, LayerMask::all(),
                               QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.id, wall);
}

// In a sweep the distance is how far the shape's centre travels, while the point lies on the
// surface that is touched, so the two differ by the radius.
TEST_F(QueryFixture, SphereAndCapsuleCastsAccountForTheirRadius) {
    RaycastHit hit;
    // A sphere of radius 0.5 at height 0.4 would touch the floor; at 1.0 it passes over.
    ASSERT_TRUE(scene.sphereCast({0, 1, 0}, 0.5f, {1, 0, 0}, hit, 100, LayerMask::all(),
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.id, wall);
    // 4.5 - 0.5 = 4.0 for the centre, with the touching point at 4.5 on the wall's face.
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(hit.point.x, 4.5f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 0.02f);

    ASSERT_TRUE(scene.sphereCast({0, 3, 0}, 0.5f, {0, -1, 0}, hit, 10, LayerMask::all()));
    EXPECT_EQ(hit.id, floor);
    // From y = 3 the centre can go down 3 - 0.5 = 2.5 before the sphere touches the floor.
    EXPECT_NEAR(hit.distance, 2.5f, 0.02f);

    // A capsule standing from y 1 to y 2, radius 0.3, swept towards the wall.
    ASSERT_TRUE(scene.capsuleCast({0, 1, 0}, {0, 2, 0}, 0.3f, {1, 0, 0}, hit, 100, LayerMask::all(),
                                  QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.id, wall);
    // 4.5 - 0.3 = 4.2. The two points given are the centres of the round ends, so this capsule
    // reaches from y = 0.7 to 2.3 and clears the floor.
    EXPECT_NEAR(hit.distance, 4.2f, 0.02f);
    EXPECT_FALSE(scene.capsuleCast({0, 1, 0}, {0, 2, 0}, 0.3f, {1, 0, 0}, hit, 100,
                                   LayerMask::only(kWaterLayer)));
}

TEST_F(QueryFixture, OverlapSphereAndCheckCapsule) {
    std::vector<ColliderId> found;
    // The sphere covers x from 1 to 3 and y from 0.5 to 2.5, so of all the colliders it touches
    // the trigger alone.
    EXPECT_EQ(scene.overlapSphere({2, 1.5f, 0}, 1.0f, found, LayerMask::all(),
                                  QueryTriggerInteraction::Collide),
              1);
    EXPECT_EQ(found.front(), trigger);
    EXPECT_EQ(scene.overlapSphere({2, 1.5f, 0}, 1.0f, found, LayerMask::all(),
                                  QueryTriggerInteraction::Ignore),
              0);
    // Touching the floor and the wall at once.
    EXPECT_EQ(scene.overlapSphere({4.2f, 0.3f, 0}, 0.5f, found, LayerMask::all(),
                                  QueryTriggerInteraction::Ignore),
              2);
    EXPECT_EQ(scene.overlapSphere({4.2f, 0.3f, 0}, 0.5f, found, LayerMask::only(kLevelLayer)), 1);
    // The vector is used again for each call, so its front is the result of the latest query and
    // not the trigger found earlier.
    EXPECT_EQ(found.front(), wall);

    // The lower end reaches 0.2 - 0.3 = -0.1, into the floor. In the next line it is 0.5 - 0.3 =
    // 0.2, clear above it.
    EXPECT_TRUE(scene.checkCapsule({0, 0.2f, 0}, {0, 1, 0}, 0.3f));
    EXPECT_FALSE(scene.checkCapsule({0, 0.5f, 0}, {0, 1, 0}, 0.3f));
    EXPECT_FALSE(scene.checkCapsule({0, 0.2f, 0}, {0, 1, 0}, 0.3f, LayerMask::only(kLevelLayer)));
}

TEST_F(QueryFixture, DisabledAndRemovedCollidersAreNotHit) {
    RaycastHit hit;
    scene.setEnabled(wall, false);
    ASSERT_TRUE(scene.raycast({0, 1, 0}, {1, 0, 0}, hit, 100, LayerMask::all(),
                              QueryTriggerInteraction::Ignore));
    // The ball stands right behind the wall, so hitting it shows that the disabled wall lets rays
    // through.
    EXPECT_EQ(hit.id, ball);
    // Enabled again so that the removal below acts on a live collider and not on one that queries
    // already skip.
    scene.setEnabled(wall, true);
    scene.removeCollider(wall);
    EXPECT_FALSE(scene.contains(wall));
    // Takes the slot just freed, so the new id has the index of the old one. The two must still
    // differ, as code holding the old id would otherwise act on the new box.
    ColliderId reused = add(ShapeDesc::Box({1, 1, 1}), {0, 50, 0}, kDefaultLayer);
    EXPECT_EQ(reused.index, wall.index);
    EXPECT_FALSE(reused == wall) << "a reused slot must not answer to the old id";
    EXPECT_FALSE(scene.contains(wall));
}

// No step runs between the move and the ray, so setPose itself has to update what queries see. The
// wall's face is then at 3 - 0.5 = 2.5.
TEST_F(QueryFixture, MovedStaticColliderIsHitAtItsNewPlace) {
    RaycastHit hit;
    scene.setPose(wall, {3, 2, 0}, Quaternion::identity());
    ASSERT_TRUE(scene.raycast({0, 1, 0}, {1, 0, 0}, hit, 100, LayerMask::all(),
                              QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.id, wall);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST(SceneMesh, RaysHitTrianglesFromTheFrontOnly) {
    PhysicsScene scene;
    auto mesh = std::make_shared<TriangleMesh>();
    mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // For the first triangle the edges are (10, 0, 10) and (10, 0, 0), and their cross product (0,
    // 100, 0) points up, which is the side that rays can hit.
    mesh->indices = {0, 2, 1, 0, 3, 2};  // counter-clockwise seen from above: facing up
    ASSERT_EQ(mesh->validate(), "");
    ColliderDesc d;
    d.shape = ShapeDesc::Mesh(mesh);
    ColliderId id = scene.addCollider(d);
    RaycastHit hit;
    // At x = z = 1 the ray goes through the diagonal shared by both triangles, so it also shows
    // that nothing slips through the seam.
    ASSERT_TRUE(scene.raycast({1, 2, 1}, {0, -1, 0}, hit, 10));
    EXPECT_EQ(hit.id, id);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_FALSE(scene.raycast({1, -2, 1}, {0, 1, 0}, hit, 10)) << "back faces are not hit";
}

TEST(SceneMesh, ValidateNamesTheFault) {
    TriangleMesh m;
    // A mesh with neither vertices nor indices is a fault as well.
    EXPECT_NE(m.validate(), "");
    m.vertices = {{0, 0, 0}, {1, 0, 0}};
    // Index 2 needs a third vertex, and there are two. Each later step mends the fault before it
    // and brings in another, so the message has to change with it.
    m.indices = {0, 1, 2};
    EXPECT_NE(m.validate().find("beyond"), std::string::npos);
    // All three points lie on the x axis, so the triangle has no area and no direction to face.
    m.vertices.push_back({2, 0, 0});  // collinear
    EXPECT_NE(m.validate().find("degenerate"), std::string::npos);
    // Comparisons with NaN are false, so a check of the area alone might let this through; the
    // message must name the number itself as the fault.
    m.vertices[2] = {0, 0, std::nanf("")};
    EXPECT_NE(m.validate().find("finite"), std::string::npos);
}

TEST(StaticRayIndex, AgreesWithTheLibraryRayTest) {
    // Level meshes and terrain (indexed) mixed with primitives, bodies and triggers (not).
    PhysicsScene scene;
    // A fixed seed gives the same terrain, boxes and rays on each run, so the ray number in a
    // failure message can be traced again.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> bump(-1, 1);
    auto field = std::make_shared<HeightfieldData>();
    field->columns = 12;
    field->rows = 10;
    field->cellSize = 2;
    // One height for each of the 12 x 10 points of the field, each between -1 and 1.
    for (int i = 0; i < 120; ++i) field->heights.push_back(bump(rng));
    ColliderDesc terrain;
    terrain.shape = ShapeDesc::Heightfield(field);
    terrain.position = {-10, 0, -8};
    ColliderId ground = scene.addCollider(terrain);
    auto mesh = std::make_shared<TriangleMesh>();
    for (int i = 0; i < 12; ++i) {
        // Outward-facing boxes scattered over the terrain, as the map builder makes them.
        Vector3 c{bump(rng) * 8, 1 + bump(rng), bump(rng) * 7};
        Vector3 h{0.5f + bump(rng) * 0.3f, 1, 0.6f};
        // The boxes share one vertex list, so each box's faces are shifted by the vertices already
        // there: the second box starts at 8, the third at 16.
        auto base = static_cast<std::uint32_t>(mesh->vertices.size());
        for (int k = 0; k < 8; ++k)
            mesh->vertices.push_back(
                c + Vector3{(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z});
        const std::uint32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        for (const auto& f : faces) {
            mesh->indices.insert(mesh->indices.end(), {base + f[0], base + f[1], base + f[2],
                                                       base + f[0], base + f[2], base + f[3]});
        }
    }
    ColliderDesc boxes;
    boxes.shape = ShapeDesc::Mesh(mesh);
    boxes.layer = kLevelLayer;
    scene.addCollider(boxes);
    ColliderDesc ball;
    ball.shape = ShapeDesc::Sphere(0.7f);
    ball.position = {2, 2, 1};
    ColliderId body = scene.addCollider(ball);
    BodyDesc kin;
    kin.kind = BodyKind::Kinematic;
    // The ball gets a body and so stands for the things outside the index: a ray has to compare
    // its hit on the ball with the indexed ones and return the nearest.
    scene.setBody(body, kin);
    ColliderDesc zone;
    zone.shape = ShapeDesc::Box({2, 2, 2});
    zone.position = {-3, 1, -2};
    zone.isTrigger = true;
    scene.addCollider(zone);

    std::uniform_real_distribution<float> p(-12, 12), y(0.5f, 4), d(-1, 1);
    const LayerMask masks[] = {LayerMask::all(), LayerMask::all().without(kLevelLayer),
                               LayerMask::only(kLevelLayer)};
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        // Starts lie between y = 0.5 and 4, among the boxes and the bumps, so rays may also begin
        // inside something; both ways of searching must agree then too.
        Vector3 o{p(rng), y(rng), p(rng)};
        Vector3 dir = Vector3{d(rng), d(rng) * 0.6f, d(rng)}.normalized();
        // The remainders by 2, 3 and 4 mix length, mask and trigger rule in a pattern that repeats
        // every 12 rays. Rays that ask for triggers have an even number, so they are all 40 m
        // long.
        float length = i % 2 ? 6.0f : 40.0f;
        LayerMask mask = masks[i % 3];
        auto triggers =
            i % 4 == 0 ? QueryTriggerInteraction::Collide : QueryTriggerInteraction::Ignore;
        RaycastHit indexed, library;
        // The same ray is cast with the index on and then off, with nothing changed in between, so
        // any difference comes from the index.
        scene.useStaticRayIndex = true;
        bool a = scene.raycast(o, dir, indexed, length, mask, triggers);
        scene.useStaticRayIndex = false;
        bool b = scene.raycast(o, dir, library, length, mask, triggers);
        // Stops the test at the first disagreement, since comparing the details of a hit that only
        // one side found would be meaningless.
        ASSERT_EQ(a, b) << "ray " << i;
        if (!a) continue;
        ++hits;
        EXPECT_EQ(indexed.id, library.id) << "ray " << i;
        // Grazing hits on terrain magnify the library's own rounding a little.
        EXPECT_NEAR(indexed.distance, library.distance, 2e-3f + 5e-4f * library.distance)
            << "ray " << i;
        // For two unit normals the product is the cosine of the angle between them, so a value
        // near 1 means the same direction.
        EXPECT_NEAR(Vector3::Dot(indexed.normal, library.normal), 1.0f, 1e-3f) << "ray " << i;
    }
    // Rays that miss on both sides agree without testing much; this makes sure that enough of them
    // hit something.
    EXPECT_GT(hits, 400);
    // Bodies that come and go after the index was built are found, and then not.
    scene.useStaticRayIndex = true;
    ColliderDesc late;
    late.shape = ShapeDesc::Sphere(0.5f);
    // Far above everything else, so the ball can only be found if it is seen although it came
    // after the index was in use. No step runs, so it does not fall.
    late.position = {0, 20, 0};
    ColliderId grenade = scene.addCollider(late);
    scene.setBody(grenade, BodyDesc{});
    RaycastHit seen;
    ASSERT_TRUE(scene.raycast({0, 30, 0}, {0, -1, 0}, seen, 40));
    EXPECT_EQ(seen.id, grenade);
    scene.removeCollider(grenade);
    // With the ball gone the ray goes on to what lies below: 40 m from y = 30 reaches down to -10,
    // well past the terrain.
    ASSERT_TRUE(scene.raycast({0, 30, 0}, {0, -1, 0}, seen, 40));
    EXPECT_FALSE(seen.id == grenade);
    // A moved level mesh leaves the index and is still found.
    scene.useStaticRayIndex = true;
    // Five metres lower, the heights run from -6 to -4 instead of -1 to 1. A hit below -3.5
    // therefore comes from the new place and cannot come from a stale copy in the index.
    scene.setPose(ground, {-10, -5, -8}, Quaternion::identity());
    RaycastHit hit;
    // The box mesh is on the level layer, so this mask leaves it out and the ray can reach the
    // terrain below.
    ASSERT_TRUE(scene.raycast({5, 10, 5}, {0, -1, 0}, hit, 40, LayerMask::only(kDefaultLayer)));
    EXPECT_EQ(hit.id, ground);
    EXPECT_LT(hit.point.y, -3.5f);
}

// A static collider moved a little at a time (a hit box on an animated bone) answers rays,
// overlaps and falling bodies where it is now, not anywhere within the slack the broadphase
// keeps around it.
TEST(MovingStatic, SmallMovesAreSeenExactlyByRaysOverlapsAndBodies) {
    PhysicsScene scene;
    ColliderDesc d;
    d.shape = ShapeDesc::Box({0.1f, 0.1f, 0.1f});
    d.layer = kPlayerLayer;
    ColliderId box = scene.addCollider(d);
    std::vector<ColliderId> found;
    for (int i = 1; i <= 40; ++i) {
        // The box has a half width of 0.1, so it covers x - 0.1 to x + 0.1 at each step, and after
        // 40 steps it stands at x = 0.8.
        const float x = 0.02f * i;  // 2 cm a step: most steps stay inside the slack
        scene.setPose(box, {x, 0, 0}, Quaternion::identity());
        RaycastHit hit;
        ASSERT_TRUE(scene.raycast({x - 0.05f, 5, 0}, {0, -1, 0}, hit, 10, LayerMask::all()))
            << "near its trailing edge, step " << i;
        EXPECT_EQ(hit.id, box);
        // From y = 5 down to the box's top at 0.1 is 4.9.
        EXPECT_NEAR(hit.distance, 4.9f, 5e-3f);
        // At x - 0.15 the ray passes 5 cm behind the trailing edge, a place the box left two to
        // three steps before.
        EXPECT_FALSE(scene.raycast({x - 0.15f, 5, 0}, {0, -1, 0}, hit, 10, LayerMask::all()))
            << "behind it, where it was a few steps ago, step " << i;
        // This sphere reaches to x - 0.11, 1 cm short of the box, so a test against loosened
        // bounds would wrongly count it. The next one is centred on the leading face and must be
        // counted.
        EXPECT_EQ(scene.overlapSphere({x - 0.15f, 0, 0}, 0.04f, found), 0) << "step " << i;
        EXPECT_EQ(scene.overlapSphere({x + 0.1f, 0, 0}, 0.04f, found), 1) << "step " << i;
    }
    // A ball dropped on the box where it ended lands on it.
    ColliderDesc b;
    b.shape = ShapeDesc::Sphere(0.05f);
    b.position = {0.8f, 0.5f, 0};
    ColliderId ball = scene.addCollider(b);
    scene.setBody(ball, BodyDesc{});
    for (int i = 0; i < 120; ++i) scene.step(1.0f / 60.0f);
    // The box's top at 0.1 plus the ball's radius of 0.05. There is no floor in this scene, so a
    // ball that missed the box would be far below by now.
    EXPECT_NEAR(scene.position(ball).y, 0.15f, 0.02f);
}
