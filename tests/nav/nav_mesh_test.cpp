// Navigation on a small fixture: a 20 x 20 floor with a wall across most of its middle.
#include "platform/nav/nav_mesh.h"

#include <gtest/gtest.h>

#include "platform/nav/nav_mesh_cache.h"
#include "platform/nav/path_follower.h"

using namespace nav;

namespace {

// Appends an axis-aligned box with outward-facing triangles.
void addBox(NavGeometry& g, Vector3 lo, Vector3 hi) {
    int base = static_cast<int>(g.vertices.size());
    // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 6 is therefore
    // low x, high y, high z.
    for (int i = 0; i < 8; ++i) {
        g.vertices.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    }
    // Faces in the order -x, +x, -y, +y, -z, +z. The corner order within each sets which way it
    // faces; reversing the +y row would turn the floor's top downward.
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        // Splits the face along its first-to-third diagonal. Adding base lets several boxes share
        // one geometry.
        g.indices.insert(g.indices.end(), {base + f[0], base + f[1], base + f[2], base + f[0],
                                           base + f[2], base + f[3]});
    }
}

NavGeometry fixture() {
    NavGeometry g;
    // The top is at y = 0, the height the tests use for points on the floor.
    addBox(g, {-10, -1, -10}, {10, 0, 10});
    addBox(g, {-0.5f, 0, -10}, {0.5f, 3, 6});  // the wall leaves a gap at z 6..10
    return g;
}

// Builds a new mesh for each test. A failed ASSERT in SetUp keeps the test body from running, so
// the tests can use mesh without checking it.
struct NavFixture : ::testing::Test {
    std::unique_ptr<NavMesh> mesh;
    void SetUp() override {
        std::string error;
        mesh = NavMesh::Build(fixture(), NavBuildSettings{}, error);
        ASSERT_TRUE(mesh) << error;
    }
};

}  // namespace

TEST_F(NavFixture, PathGoesAroundTheWall) {
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({-5, 0, 0}, {5, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // Start, end and at least one turn between them.
    ASSERT_GE(path.corners.size(), 3u) << "turns around the wall's end";
    EXPECT_NEAR(path.corners.front().x, -5, 0.3f);
    EXPECT_NEAR(path.corners.back().x, 5, 0.3f);
    bool passesGap = false;
    for (const Vector3& c : path.corners) passesGap |= c.z > 6.0f;
    EXPECT_TRUE(passesGap);
    // Even a route touching the wall's end at z = 6 takes 7.5 + 1 + 7.5 = 16, and the agent's
    // radius pushes the real one further out.
    EXPECT_GT(path.length(), 2 * 8.0f) << "longer than the straight line through the wall";
}

TEST_F(NavFixture, SampleFindsNearestPointWithinDistanceAndMask) {
    NavMeshHit hit;
    // The point hangs 2 above the floor, inside the search distance of 3.
    ASSERT_TRUE(mesh->SamplePosition({3, 2, 3}, hit, 3.0f));
    EXPECT_NEAR(hit.position.x, 3, 0.3f);
    EXPECT_NEAR(hit.position.y, 0, 0.3f);
    EXPECT_EQ(hit.area, kWalkableArea);
    EXPECT_FALSE(mesh->SamplePosition({3, 20, 3}, hit, 3.0f)) << "too far above the floor";
    // hit still held the earlier success, so a failed search must reset it.
    EXPECT_FALSE(hit.hit);
    // The same point that succeeded above; only the area mask differs.
    EXPECT_FALSE(mesh->SamplePosition({3, 2, 3}, hit, 3.0f, 1u << kJumpArea))
        << "no jump areas here";
}

TEST_F(NavFixture, UnreachableEndGivesPartialPath) {
    // An island far from the floor, on the same mesh.
    NavGeometry g = fixture();
    // The island starts 20 m beyond the floor's edge at x = 10, and nothing connects them.
    addBox(g, {30, -1, 0}, {34, 0, 4});
    std::string error;
    auto twoPieces = NavMesh::Build(g, NavBuildSettings{}, error);
    ASSERT_TRUE(twoPieces) << error;
    NavMeshPath path;
    // A partial path still returns true, so a caller that must arrive has to look at the status as
    // well.
    ASSERT_TRUE(twoPieces->CalculatePath({-5, 0, 0}, {32, 0, 2}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    // The path ends on the floor's side, whose edge is at x = 10.
    EXPECT_LT(path.corners.back().x, 10.5f);
    EXPECT_FALSE(twoPieces->CalculatePath({-5, 0, 0}, {100, 0, 100}, path))
        << "nothing near the end";
    // The failed call must overwrite the PathPartial left in the same object.
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
}

TEST_F(NavFixture, AgentWalksAroundTheWallAndStops) {
    PathFollower agent;
    agent.speed = 4;
    agent.stoppingDistance = 0.5f;
    agent.warp({-5, 0, 0});
    ASSERT_TRUE(agent.setDestination(*mesh, {5, 0, 0}));
    float start = agent.remainingDistance();
    EXPECT_GT(start, 16.0f);
    float maxZ = -100;
    // 750 updates of 0.02 s make 15 s, while 16 m at speed 4 needs little more than 4, so the rest
    // shows that the agent stays stopped.
    for (int i = 0; i < 50 * 15; ++i) {
        Vector3 p = agent.update(0.02f);
        maxZ = std::max(maxZ, p.z);
        // Never through the wall.
        if (p.z < 6.0f - 0.3f) {
            EXPECT_FALSE(p.x > -0.5f && p.x < 0.5f) << p.x << "," << p.z;
        }
        // Two seconds in, the agent is about halfway and should be near its full speed of 4.
        if (i == 100) {
            EXPECT_GT(agent.velocity().magnitude(), 3.0f);
        }
    }
    EXPECT_GT(maxZ, 6.0f);
    EXPECT_LE(agent.remainingDistance(), 0.51f);
    // The agent halts one stopping distance before the goal, so the expected gap is 0.5, not 0.
    EXPECT_NEAR(Vector3::Distance(agent.position(), {5, 0, 0}), 0.5f, 0.2f);
    EXPECT_EQ(agent.velocity(), Vector3{});
}

TEST_F(NavFixture, StopResumeAndWarp) {
    PathFollower agent;
    agent.warp({-5, 0, 0});
    ASSERT_TRUE(agent.setDestination(*mesh, {-5, 0, 5}));
    for (int i = 0; i < 10; ++i) agent.update(0.02f);
    // Stopping holds the position and zeroes the velocity but keeps the path, so clearing the flag
    // resumes without a new setDestination.
    agent.isStopped = true;
    Vector3 held = agent.position();
    for (int i = 0; i < 10; ++i) agent.update(0.02f);
    EXPECT_EQ(agent.position(), held);
    EXPECT_EQ(agent.velocity(), Vector3{});
    EXPECT_TRUE(agent.hasPath());
    agent.isStopped = false;
    for (int i = 0; i < 10; ++i) agent.update(0.02f);
    EXPECT_GT(agent.position().z, held.z);
    agent.warp({5, 0, 5});
    // A warp drops the path, since it was planned from the old place; with no path the remaining
    // distance reads 0.
    EXPECT_FALSE(agent.hasPath());
    EXPECT_EQ(agent.remainingDistance(), 0.0f);
}

TEST(NavBuild, UnbuildableGeometryNamesTheReason) {
    std::string error;
    EXPECT_FALSE(NavMesh::Build(NavGeometry{}, NavBuildSettings{}, error));
    EXPECT_NE(error, "");
    NavGeometry wallsOnly;
    addBox(wallsOnly, {0, 0, 0}, {0.1f, 5, 0.1f});  // nothing an agent fits on
    EXPECT_FALSE(NavMesh::Build(wallsOnly, NavBuildSettings{}, error));
    EXPECT_NE(error, "");
    NavGeometry bad = fixture();
    // Three indices form one more triangle. The fixture has two boxes of 8 vertices, so 999 is out
    // of range and the error must name it.
    bad.indices.push_back(999);
    bad.indices.push_back(0);
    bad.indices.push_back(1);
    EXPECT_FALSE(NavMesh::Build(bad, NavBuildSettings{}, error));
    EXPECT_NE(error.find("999"), std::string::npos);
}

TEST(NavBuild, CacheBuildsOncePerGeometry) {
    // The cache is shared by the whole process, so entries left by other tests would upset the
    // size check below.
    NavMeshCache::clear();
    std::string error;
    auto a = NavMeshCache::GetOrBuild("fixture", fixture(), NavBuildSettings{}, error);
    auto b = NavMeshCache::GetOrBuild("fixture", fixture(), NavBuildSettings{}, error);
    ASSERT_TRUE(a);
    // The same object comes back, not an equal copy.
    EXPECT_EQ(a, b);
    NavGeometry other = fixture();
    addBox(other, {30, -1, 0}, {34, 0, 4});
    auto c = NavMeshCache::GetOrBuild("fixture", other, NavBuildSettings{}, error);
    EXPECT_NE(a, c) << "changed geometry under the same name is rebuilt";
    EXPECT_FALSE(NavMeshCache::GetOrBuild("empty", NavGeometry{}, NavBuildSettings{}, error));
    // The two different geometries; the repeated request and the failed build add nothing.
    EXPECT_EQ(NavMeshCache::size(), 2u);
    // The cache holds built data, from which Create makes a mesh that can be queried.
    auto mesh = NavMesh::Create(*a, error);
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    EXPECT_TRUE(mesh->CalculatePath({-5, 0, 0}, {5, 0, 0}, path));
}

TEST(NavBuild, LinksJoinSeparatePieces) {
    NavGeometry g;
    addBox(g, {-5, -1, -5}, {5, 0, 5});
    addBox(g, {-5, 4, 8}, {5, 5, 18});  // a platform 5 m up, reached only by a ladder
    // Each end lies 1 m inside its piece: z = 4 on a floor ending at 5, z = 9 on a platform
    // starting at 8.
    g.links.push_back({{0, 0, 4}, {0, 5, 9}, 0.6f, kJumpArea});
    std::string error;
    auto mesh = NavMesh::Build(g, NavBuildSettings{}, error);
    ASSERT_TRUE(mesh) << error;
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -3}, {0, 5, 14}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // The mask admits only walkable ground, so the same request still succeeds but stops short of
    // the platform.
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -3}, {0, 5, 14}, path, 1u << kWalkableArea));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial)
        << "without the jump area the ladder is closed";
}
