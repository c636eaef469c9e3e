// The agent component walking its object on the world's mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_world.h"

using namespace nav;

namespace {
// Checks that an agent component moves its game object properly over a navigation mesh. The tests
// build floor geometry by hand, turn it into a mesh, hand that to the world's NavWorld, and then
// step the world while watching the object's transform. The mesh has to be in place before
// SetDestination, which plans at once and fails without one. This floor is two strips a metre
// apart, joined only by a bridge at z 6 to 10, so a route across must detour.
NavGeometry floorWithWall() {
    NavGeometry g;
    auto quad = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        // Indices count from the vertices already present, so each quad refers to its own four.
        int base = static_cast<int>(g.vertices.size());
        g.vertices.insert(g.vertices.end(), {a, b, c, d});
        // Two triangles sharing the a-c diagonal. Corners are given in the order that makes the
        // normal point up, so the quad counts as floor.
        g.indices.insert(g.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    // Two floor strips joined only at z > 6: the wall between them is a gap in the floor.
    quad({-10, 0, -10}, {-10, 0, 10}, {-0.5f, 0, 10}, {-0.5f, 0, -10});
    quad({0.5f, 0, -10}, {0.5f, 0, 10}, {10, 0, 10}, {10, 0, -10});
    // The bridge shares its x = -0.5 and x = 0.5 edges with the strips, which lets the builder
    // join all three.
    quad({-0.5f, 0, 6}, {-0.5f, 0, 10}, {0.5f, 0, 10}, {0.5f, 0, 6});
    return g;
}
}  // namespace

TEST(NavAgent, WalksItsObjectAroundTheGapAndTurnsToFaceIt) {
    engine::World world{engine::WorldOptions::ForTest("nav")};
    engine::World::Scope scope(world);
    std::string error;
    auto mesh = NavMesh::Build(floorWithWall(), NavBuildSettings{}, error);
    ASSERT_TRUE(mesh) << error;
    NavWorld::Of(world).setMesh(std::move(mesh));

    auto& bot = engine::GameObject::Create(world, "Bot");
    bot.transform().setPosition({-5, 0, 0});
    auto& agent = bot.AddComponent<NavMeshAgent>();
    agent.setSpeed(4);
    agent.setStoppingDistance(0.2f);
    // With this offset the object rides at y = 1 over a floor at y = 0, so the expected end below
    // is {5, 1, 0} although the destination is given at height 0.
    agent.baseOffset = 1.0f;  // the bot's origin is its capsule's centre
    agent.Warp({-5, 1, 0});
    ASSERT_TRUE(agent.SetDestination({5, 0, 0}));
    EXPECT_EQ(agent.pathStatus(), NavMeshPathStatus::PathComplete);
    EXPECT_FALSE(agent.pathPending());
    float maxZ = -100;
    // The detour is about 7.5 + 1 + 7.5 = 16 m, some 4 s at speed 4, so the loop leaves ample time
    // to arrive and stand still.
    for (int i = 0; i < 60 * 8; ++i) {
        world.step();
        maxZ = std::max(maxZ, bot.transform().position().z);
    }
    // The straight line stays at z = 0; only a route over the bridge gets past 6.
    EXPECT_GT(maxZ, 6.0f);
    EXPECT_LT(engine::Vector3::Distance(bot.transform().position(), {5, 1, 0}), 0.5f);
    // The stopping distance of 0.2 plus a little rounding.
    EXPECT_LE(agent.remainingDistance(), 0.21f);
    EXPECT_EQ(agent.velocity(), engine::Vector3{});

    // A planning-only agent keeps its transform where the network puts it.
    agent.updatePosition = false;
    ASSERT_TRUE(agent.SetDestination({-5, 0, -5}));
    world.stepFor(1.0f);
    EXPECT_LT(engine::Vector3::Distance(bot.transform().position(), {5, 1, 0}), 0.5f);
    // The way back is about 20 m and one second covers at most 4, so well over 10 must remain.
    EXPECT_GT(agent.remainingDistance(), 10.0f);
    EXPECT_GT(agent.velocity().magnitude(), 1.0f) << "still steers, for animation";
}

TEST(NavAgent, WithoutAMeshNothingIsPlanned) {
    engine::World world{engine::WorldOptions::ForTest("nav-empty")};
    engine::World::Scope scope(world);
    auto& bot = engine::GameObject::Create(world, "Bot");
    auto& agent = bot.AddComponent<NavMeshAgent>();
    EXPECT_FALSE(agent.SetDestination({5, 0, 0}));
    EXPECT_FALSE(agent.hasPath());
    NavMeshHit hit;
    // Takes no world argument, so it depends on the Scope above to find this one.
    EXPECT_FALSE(Navigation::SamplePosition({0, 0, 0}, hit, 5));
    world.stepFor(0.5f);
    EXPECT_EQ(bot.transform().position(), engine::Vector3{});
}

// A path's corners are joined by straight lines; between them the agent must stand on the
// ground, not pass under a ridge the line cuts through.
TEST(NavAgent, StaysOnTheSurfaceOverARidgeBetweenCorners) {
    engine::World world{engine::WorldOptions::ForTest("nav-ridge")};
    engine::World::Scope scope(world);
    NavGeometry g;
    // Height falls 0.2 per metre: 2 at x = 0, 0.4 at x = 8, 0 at x = 10.
    auto ground = [](float x) { return 2.0f - 0.2f * std::fabs(x); };  // a 2 m ridge at x = 0
    // Twenty strips, each 1 m wide. The ridge lies on the edge between two of them, so the flat
    // quads match ground() exactly.
    for (int i = 0; i < 20; ++i) {
        float x0 = -10.0f + static_cast<float>(i), x1 = x0 + 1.0f;
        int base = static_cast<int>(g.vertices.size());
        g.vertices.insert(
            g.vertices.end(),
            {{x0, ground(x0), -3}, {x0, ground(x0), 3}, {x1, ground(x1), 3}, {x1, ground(x1), -3}});
        g.indices.insert(g.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    std::string error;
    auto mesh = NavMesh::Build(g, NavBuildSettings{}, error);
    ASSERT_TRUE(mesh) << error;
    NavWorld::Of(world).setMesh(std::move(mesh));

    auto& bot = engine::GameObject::Create(world, "Bot");
    auto& agent = bot.AddComponent<NavMeshAgent>();
    agent.setSpeed(4);
    agent.Warp({-8, ground(-8), 0});
    // Both ends are at height 0.4, so a straight line between them would pass 1.6 m under the
    // ridge, far beyond the 0.6 allowed below.
    ASSERT_TRUE(agent.SetDestination({8, ground(8), 0}));
    float worst = 0;
    bool crossed = false;
    for (int i = 0; i < 60 * 8; ++i) {
        world.step();
        engine::Vector3 p = bot.transform().position();
        worst = std::max(worst, std::fabs(p.y - ground(p.x)));
        // Without this, an agent that never left its start would pass the height check.
        crossed = crossed || p.x > 0.5f;
    }
    EXPECT_TRUE(crossed);
    EXPECT_LT(worst, 0.6f) << "the agent left the ground between corners";
}
