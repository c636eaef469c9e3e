// The one-world bot fixture.
#include "tests/bots/bot_fixture.h"

#include "bots/kx_ai_cover_point.h"
#include "bots/kx_ai_mananger.h"
#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "core/kx_update_manager.h"
#include "game/bot_scene_hooks.h"
#include "game/bot_template.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_cache.h"
#include "platform/nav/nav_world.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/collider.h"
#include "weapons/weapon_prefabs.h"

namespace bots_test {

namespace {
// Sets up one world in which a bot can be stepped and questioned without a room. The constructor
// lays the ground, the navigation mesh, the pools and the scene's bot objects, and the helpers
// then add bots, targets and covers to that same world. The scope member is made right after the
// world and keeps it current for the whole test. bot() steps the world once, so whatever must
// exist when a bot starts has to be placed first.
constexpr float kHalf = 60.0f;

std::unique_ptr<nav::NavMesh> floorMesh() {
    nav::NavGeometry g;
    g.vertices = {{-kHalf, 0, -kHalf}, {kHalf, 0, -kHalf}, {kHalf, 0, kHalf}, {-kHalf, 0, kHalf}};
    // Both triangles are wound so that (v1 - v0) x (v2 - v0) points to +y, the side the bots stand
    // on.
    g.indices = {0, 2, 1, 0, 3, 2};
    std::string error;
    auto data = nav::NavMeshCache::GetOrBuild("bots-test-floor", g, nav::NavBuildSettings{}, error);
    EXPECT_TRUE(data) << error;
    // A failed build has already been reported with its error above, so the null mesh goes to the
    // caller instead of a null dereference here.
    return data ? nav::NavMesh::Create(*data, error) : nullptr;
}
}  // namespace

BotWorld::BotWorld() : world_(engine::WorldOptions::ForTest("bots")), scope_(world_) {
    kx_GameData::Instance();
    root_ = &engine::GameObject::Create(world_, "Map");
    root_->AddComponent<Korvo::Internal::kx_UpdateManager>();
    kx_WeaponPrefabs::AddPools(root_->AddComponent<kx_ObjectPooling>(), 2);
    engine::GameObject& floor = engine::GameObject::Create(world_, "Floor");
    // The box is 1 high and centred at -0.5, so its top lies at y = 0, level with the mesh.
    floor.transform().setPosition({0, -0.5f, 0});
    floor.AddComponent<physics::BoxCollider>().setSize({2 * kHalf, 1, 2 * kHalf});
    nav::NavWorld::Of(world_).setMesh(floorMesh());
    game::PlaceBotObjects(*root_);
}

BotWorld::~BotWorld() = default;

kx_AIShooterAgent& BotWorld::bot(Team team, engine::Vector3 at, GameMode mode) {
    // Any team but Team2 gets the first template and name; the team the caller asked for is still
    // written to AITeam below.
    engine::GameObject* go =
        world_.scenes().instantiate(team == Team::Team2 ? "BotTeam2" : "BotTeam1", at, {});
    EXPECT_NE(go, nullptr);
    auto* brain = go->GetComponent<kx_AIShooterAgent>();
    brain->setAIName(team == Team::Team2 ? "BOT Two" : "BOT One");
    brain->AITeam = team;
    brain->mGameMode = mode;
    brain->GameModeDownloaded = true;
    world_.step();  // Start: the weapon is chosen, the bot stands on the mesh
    // Set after the step, so the bot's first frame runs before its game counts as started.
    brain->isGameStarted = true;
    now(*brain);
    return *brain;
}

engine::Transform& BotWorld::target(engine::Vector3 at, int viewId) {
    engine::GameObject& go = engine::GameObject::Create(world_, "Target " + std::to_string(viewId));
    go.transform().setPosition(at);
    go.AddComponent<net::NetworkView>().SetSceneViewID(viewId);
    return go.transform();
}

kx_AICoverPoint& BotWorld::cover(engine::Vector3 at, bool crouch) {
    engine::GameObject& go = engine::GameObject::Create(world_, "Cover");
    go.transform().setPosition(at);
    auto& c = go.AddComponent<kx_AICoverPoint>();
    c.Crouch = crouch;
    return c;
}

kx_AIMananger& BotWorld::manager() { return *kx_AIMananger::Instance(); }

void BotWorld::now(kx_AIShooterAgent& brain) {
    brain.time = engine::Time::time();
    brain.delta = engine::Time::deltaTime();
}

}  // namespace bots_test
