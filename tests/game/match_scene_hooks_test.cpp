// The match's map hooks: an authored map's spawn points become the match's, with their
// teams and spreads, and the map gets its match manager.
#include "game/match_scene_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "game/map_loader.h"
#include "match/kx_game_manager.h"
#include "match/kx_spawn_point.h"
#include "match/kx_spawn_point_manager.h"
#include "platform/engine/world.h"

TEST(MatchSceneHooks, YardsSpawnPointsJoinTheMatchAndTheManagerIsPlaced) {
    engine::WorldOptions options = engine::WorldOptions::ForTest("yard-match");
    options.assetsDir = std::filesystem::path(std::getenv("KORVO_SOURCE_DIR")) / "assets";
    engine::World world(options);
    engine::World::Scope scope(world);
    game::MapBuildHooks hooks;
    int before = 0;
    // This counter is set before the install, so the match hooks find a spawnPoint hook already in
    // place and have to keep calling it.
    hooks.spawnPoint = [&](engine::GameObject&, const game::MapSpawnPoint&) { ++before; };
    game::InstallMatchHooks(hooks);
    game::InstallMatchHooks(hooks);  // a second install adds nothing
    ASSERT_TRUE(game::LoadMapScene(world, "Yard", hooks));

    // A separate read of the map supplies the expected values.
    game::MapLoadResult map = game::LoadMapFile(options.assetsDir, "Yard");
    ASSERT_TRUE(map);
    EXPECT_EQ(before, static_cast<int>(map.map->spawnPoints.size())) << "earlier hooks still run";
    kx_SpawnPointManager* spawns = kx_SpawnPointManager::Instance();
    ASSERT_NE(spawns, nullptr);
    // Fatal, because the loop indexes both lists by the same i. Spawn points registered twice
    // would also show up here as a doubled size.
    ASSERT_EQ(spawns->spawnPoints.size(), map.map->spawnPoints.size());
    // Compares position by position, so the manager must keep the map's order.
    for (std::size_t i = 0; i < map.map->spawnPoints.size(); ++i) {
        const kx_SpawnPoint* p = spawns->spawnPoints[i].get();
        // The two team types are compared as integers, so their numeric values have to stay in
        // step: reordering one of them alone breaks this.
        EXPECT_EQ(static_cast<int>(p->m_Team), static_cast<int>(map.map->spawnPoints[i].team));
        EXPECT_EQ(p->SpawnSpace, map.map->spawnPoints[i].spreadRadius);
    }
    kx_GameManager* manager = kx_GameManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->m_RoomCamera) << "the map's room camera";
}
