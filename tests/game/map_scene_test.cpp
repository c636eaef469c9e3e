// Both authored maps load, build their scenes and navigation meshes, and offer hooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/map_loader.h"
#include "game/map_scene_builder.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_mesh_cache.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

using namespace game;

namespace {
// KORVO_SOURCE_DIR must be set in the environment before these tests run, because getenv gives a
// null pointer otherwise and a path cannot be built from that.
std::filesystem::path assets() {
    return std::filesystem::path(std::getenv("KORVO_SOURCE_DIR")) / "assets";
}
}  // namespace

class AuthoredMap : public ::testing::TestWithParam<const char*> {};

// Reads the map twice: first as plain data, then through LoadMapScene into a World. The data says
// how many spawn points and pickups the built scene has to report through its hooks.
TEST_P(AuthoredMap, LoadsBuildsAndIsWalkable) {
    const char* name = GetParam();
    MapLoadResult loaded = LoadMapFile(assets(), name);
    ASSERT_TRUE(loaded) << loaded.error;
    const MapData& map = *loaded.map;
    EXPECT_GE(map.spawnPoints.size(), 6u);
    EXPECT_FALSE(map.coverPoints.empty());
    EXPECT_TRUE(map.supports("TDM"));

    // The assets directory has to be in the options before the World is made from them. The Scope
    // then makes this World the current one, which calls without a World argument, such as
    // GameObject::Find and Physics::Raycast, depend on.
    engine::WorldOptions options = engine::WorldOptions::ForTest(name);
    options.assetsDir = assets();
    engine::World world(options);
    engine::World::Scope scope(world);
    int spawns = 0, pickups = 0;
    MapBuildHooks hooks;
    // Both hooks capture the local counters by reference, so the counters must outlive the
    // LoadMapScene call that runs them.
    hooks.spawnPoint = [&](engine::GameObject&, const MapSpawnPoint&) { ++spawns; };
    hooks.pickup = [&](engine::GameObject& go, const MapPickup&) {
        ++pickups;
        EXPECT_TRUE(go.GetComponent<physics::SphereCollider>()->isTrigger());
    };
    MapBuildResult built = LoadMapScene(world, name, hooks);
    ASSERT_TRUE(built) << built.error;
    EXPECT_EQ(spawns, static_cast<int>(map.spawnPoints.size()));
    EXPECT_EQ(pickups, static_cast<int>(map.pickups.size()));
    ASSERT_NE(nav::NavWorld::Of(world).mesh(), nullptr);

    // Every spawn stands on ground a ray finds, on the navigation mesh, and paths join them.
    const MapSpawnPoint& first = map.spawnPoints.front();
    // The first spawn is checked too, with a path from itself to itself. With the others each
    // joined to it, one loop shows that all spawns are connected without trying every pair.
    for (const MapSpawnPoint& s : map.spawnPoints) {
        physics::RaycastHit hit;
        // Fatal on a miss, since the next check reads hit.collider. The ray reaches 5 units down
        // from the spawn.
        ASSERT_TRUE(physics::Physics::Raycast(s.position, {0, -1, 0}, hit, 5))
            << "spawn at " << s.position.x << "," << s.position.z;
        EXPECT_NE(hit.collider->tag(), "Untagged");
        nav::NavMeshHit onMesh;
        // Samples from the ground the ray found, not from the spawn itself, so the spawn's height
        // above the floor uses up none of the 1.5 units allowed.
        EXPECT_TRUE(nav::Navigation::SamplePosition(hit.point, onMesh, 1.5f))
            << s.position.x << "," << s.position.z;
        nav::NavMeshPath path;
        // The call's result and the path's status are checked separately: a path that is found but
        // stops short of the spawn must fail as well.
        ASSERT_TRUE(
            nav::Navigation::CalculatePath(first.position, s.position, nav::kAllAreas, path));
        EXPECT_EQ(path.status, nav::NavMeshPathStatus::PathComplete)
            << s.position.x << "," << s.position.z;
    }

    // A player dropped at a spawn lands and stands.
    auto& player = engine::GameObject::Create(world, "Player");
    player.transform().setPosition(first.position + engine::Vector3{0, 0.5f, 0});
    auto& cc = player.AddComponent<physics::CharacterController>();
    // Moves down at 5 units a second for 60 steps, long after the half unit of air is used up. The
    // last call before isGrounded is read is therefore a Move pressing against the floor.
    for (int i = 0; i < 60; ++i) {
        world.step();
        cc.Move({0, -5 * world.time().deltaTime, 0});
    }
    EXPECT_TRUE(cc.isGrounded());
    // Ladders keep their named triggers under the ladder object, and bots can climb them.
    for (const MapLadder& l : map.ladders) {
        nav::NavMeshPath up;
        ASSERT_TRUE(nav::Navigation::CalculatePath(first.position, l.top, nav::kAllAreas, up));
        EXPECT_EQ(up.status, nav::NavMeshPathStatus::PathComplete) << l.name;
        // The last corner has to lie within 0.5 of the ladder top's height, so a route that ends
        // at the foot of the ladder does not pass.
        EXPECT_NEAR(up.corners.back().y, l.top.y, 0.5f) << l.name;
        engine::GameObject* ladder = engine::GameObject::Find(l.name);
        ASSERT_NE(ladder, nullptr);
        EXPECT_NE(ladder->transform().Find(kLadderTopTrigger), nullptr);
        EXPECT_NE(ladder->transform().Find(kLadderBottomTrigger), nullptr);
    }
}

// Each name serves as the map to load and as the World's name. A map added here must meet the
// test's minimums, such as six spawn points and TDM support.
INSTANTIATE_TEST_SUITE_P(Maps, AuthoredMap, ::testing::Values("Yard", "Outpost"));

TEST(OutpostMap, HasTheFeaturesOfTheLargerMap) {
    MapLoadResult loaded = LoadMapFile(assets(), "Outpost");
    ASSERT_TRUE(loaded) << loaded.error;
    const MapData& m = *loaded.map;
    EXPECT_GE(m.ladders.size(), 1u);
    EXPECT_GE(m.jumpPads.size(), 1u);
    EXPECT_GE(m.deathZones.size(), 1u);
    EXPECT_GE(m.coverPoints.size(), 10u);
    // The start values lie beyond any real height, so the first vertex replaces both: a vertex at
    // y 2 gives low 2 and high 2. A map without vertices leaves the difference negative and fails
    // the check.
    float low = 1e9f, high = -1e9f;
    for (const MapGeometry& g : m.geometry) {
        for (const engine::Vector3& v : g.mesh.vertices) {
            low = std::min(low, v.y);
            high = std::max(high, v.y);
        }
    }
    EXPECT_GT(high - low, 10.0f) << "height differences";
}

TEST(MapScene, UnbuildableNavigationMeshIsAnErrorNamingTheMap) {
    engine::World world(engine::WorldOptions::ForTest("bad-nav"));
    MapData map;
    map.name = "Needle";
    map.sceneName = "Needle";
    MapGeometry spike;
    spike.name = "Spike";
    // A column a hundred times as tall as it is wide offers no surface broad enough to walk on,
    // while the map still has geometry and a spawn point.
    AppendBox(spike.mesh, {0, 5, 0}, {0.1f, 10, 0.1f}, {});
    map.geometry.push_back(spike);
    map.spawnPoints.push_back({});
    MapBuildResult r = BuildMapScene(world, map);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("Map 'Needle': the navigation mesh cannot be built"), std::string::npos)
        << r.error;
    EXPECT_EQ(world.objectCount(), 0u) << "nothing half built";
}

TEST(MapScene, RegisteredSceneLoadsByNameAndLogsFailures) {
    // The first name is the scene's, the second the map's. They differ in the next line so that
    // the logged error can be seen to name the map.
    RegisterMapScene("Yard", "Yard");
    RegisterMapScene("Missing", "NoSuchMap");
    engine::WorldOptions options = engine::WorldOptions::ForTest("scene");
    options.assetsDir = assets();
    engine::World world(options);
    engine::World::Scope scope(world);
    ASSERT_TRUE(world.scenes().loadSceneNow("Yard"));
    EXPECT_NE(engine::GameObject::Find("Yard"), nullptr);
    EXPECT_NE(engine::GameObject::Find("RoomCamera"), nullptr);
    // The load reports success even though the map cannot be read; the failure shows only in the
    // World's log.
    ASSERT_TRUE(world.scenes().loadSceneNow("Missing"));
    EXPECT_TRUE(world.log().contains(engine::LogLevel::Error, "Map 'NoSuchMap': cannot read"));
}

TEST(MapScene, SecondLoadReusesTheCachedNavigationMesh) {
    engine::WorldOptions options = engine::WorldOptions::ForTest("cache-a");
    options.assetsDir = assets();
    engine::World first(options);
    ASSERT_TRUE(LoadMapScene(first, "Yard"));
    // The cache belongs to no single World and may already hold meshes from earlier tests, so its
    // size is compared before and after the second load, not with a fixed number.
    std::size_t cached = nav::NavMeshCache::size();
    options.name = "cache-b";
    engine::World second(options);
    ASSERT_TRUE(LoadMapScene(second, "Yard"));
    EXPECT_EQ(nav::NavMeshCache::size(), cached);
    // Each world queries its own copy.
    engine::World::Scope scope(second);
    nav::NavMeshHit hit;
    EXPECT_TRUE(nav::Navigation::SamplePosition({0, 0, -10}, hit, 2));
}

TEST(MapScene, EveryListedSceneHasAMapThatLoads) {
    std::ifstream in(assets() / "GameData.json");
    nlohmann::json data = nlohmann::json::parse(in);
    ASSERT_TRUE(data.contains("AllScenes"));
    ASSERT_GE(data["AllScenes"].size(), 2u);
    for (const auto& scene : data["AllScenes"]) {
        std::string name = scene.at("RealSceneName").get<std::string>();
        MapLoadResult loaded = LoadMapFile(assets(), name);
        ASSERT_TRUE(loaded) << loaded.error;
        // RealSceneName doubles as the name the map is loaded by, so the map's own sceneName has
        // to match it exactly.
        EXPECT_EQ(loaded.map->sceneName, name);
        EXPECT_EQ(loaded.map->displayName, scene.at("ShowName").get<std::string>());
    }
}
