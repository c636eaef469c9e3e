// The match's objects of a map scene.
#include "match/match_scene.h"

#include "core/kx_nexo_callbacks.h"
#include "core/kx_update_manager.h"
#include "match/kx_game_finish.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_room_settings.h"
#include "match/kx_round_finish_ui.h"
#include "match/kx_spawn_point.h"
#include "match/kx_spawn_point_manager.h"
#include "match/match_view_ids.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"

namespace match {

namespace {
engine::GameObject& child(engine::GameObject& parent, std::string name) {
    engine::GameObject& go = engine::GameObject::Create(parent.world(), std::move(name));
    go.transform().setParent(&parent.transform(), false);
    return go;
}
}  // namespace

void PlaceMatchObjects(engine::GameObject& root) {
    engine::World& world = root.world();
    if (!world.findObjectOfType<Korvo::Internal::kx_UpdateManager>(true))
        child(root, "UpdateManager").AddComponent<Korvo::Internal::kx_UpdateManager>();
    if (!kx_SpawnPointManager::Instance())
        child(root, "SpawnPointManager").AddComponent<kx_SpawnPointManager>();

    engine::GameObject& game = child(root, "GameManager");
    game.AddComponent<kx_NexoCallbacks>();
    game.AddComponent<net::NetworkView>().SetSceneViewID(kGameManagerViewId);
    kx_GameManager& manager = game.AddComponent<kx_GameManager>();
    if (engine::GameObject* camera = world.find("RoomCamera")) manager.m_RoomCamera = camera;
    game.AddComponent<kx_RoomSettings>();

    engine::GameObject& clock = child(root, "MatchTimeManager");
    clock.AddComponent<net::NetworkView>().SetSceneViewID(kMatchTimeManagerViewId);
    clock.AddComponent<kx_MatchTimeManager>();
    child(root, "RoundFinish").AddComponent<kx_RoundFinishUI>();
    child(root, "GameFinish").AddComponent<kx_GameFinish>();
}

void PlaceSpawnPoint(engine::GameObject& point, Team team, float spreadRadius) {
    kx_SpawnPoint& spawn = point.AddComponent<kx_SpawnPoint>();
    spawn.m_Team = team;
    spawn.SpawnSpace = spreadRadius;
}

void PlaceRoomCamera(engine::GameObject& camera) {
    if (kx_GameManager* manager = kx_GameManager::Instance()) manager->m_RoomCamera = &camera;
}

}  // namespace match
