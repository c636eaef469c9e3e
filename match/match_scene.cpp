// The match's objects of a map scene.
#include "match/match_scene.h"

#include "core/kx_extensions.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_update_manager.h"
#include "match/kx_afk.h"
#include "match/kx_capture_of_flag.h"
#include "match/kx_flag_point.h"
#include "match/kx_free_for_all.h"
#include "match/kx_game_finish.h"
#include "match/kx_game_manager.h"
#include "match/kx_gun_race.h"
#include "match/kx_kick_votation.h"
#include "match/kx_kill_feed.h"
#include "match/kx_kill_feed_ui.h"
#include "match/kx_local_kill_ui.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_player_scoreboard.h"
#include "match/kx_player_selector.h"
#include "match/kx_room_menu.h"
#include "match/kx_room_menu_hud.h"
#include "match/kx_room_settings.h"
#include "match/kx_round_finish_ui.h"
#include "match/kx_spawn_point.h"
#include "match/kx_spawn_point_manager.h"
#include "match/kx_watch_mode.h"
#include "match/kx_team_death_match.h"
#include "match/match_hud.h"
#include "match/match_view_ids.h"
#include "periphery/kx_mini_map.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"

namespace match {

namespace {
// Builds the match part of a map scene in code, by creating child objects under a given root and
// adding components to them. PlaceMatchObjects sets up the scene-wide managers, user interface and
// game modes, while the other Place functions turn objects the caller already has into flags,
// spawn points or the room camera. Networked objects get fixed scene view ids here, so the same
// object answers to the same id on each client. The room camera and the game manager may be placed
// in either order, because each side looks for the other.
engine::GameObject& child(engine::GameObject& parent, std::string name) {
    engine::GameObject& go = engine::GameObject::Create(parent.world(), std::move(name));
    go.transform().setParent(&parent.transform(), false);
    return go;
}
}  // namespace

void EnsureDispatcher(engine::World& world) {
    if (!world.findObjectOfType<Korvo::Internal::kx_UpdateManager>(true))
        engine::GameObject::Create(world, "UpdateManager")
            .AddComponent<Korvo::Internal::kx_UpdateManager>();
}

// Call this once per world. The dispatcher, mini map and spawn point manager are skipped when they
// exist, but the objects from GameManager down are created on each call, so a second call would
// add further views with ids 1 and 2.
void PlaceMatchObjects(engine::GameObject& root) {
    engine::World& world = root.world();
    // Comes before any component is added below, since those behaviours depend on the dispatcher
    // being there.
    EnsureDispatcher(world);
    Hud(world);
    if (!kx_MiniMap::Instance()) kx_MiniMap::Create(world);
    if (!kx_SpawnPointManager::Instance())
        child(root, "SpawnPointManager").AddComponent<kx_SpawnPointManager>();

    engine::GameObject& game = child(root, "GameManager");
    game.AddComponent<kx_NexoCallbacks>();
    game.AddComponent<net::NetworkView>().SetSceneViewID(kGameManagerViewId);
    kx_GameManager& manager = game.AddComponent<kx_GameManager>();
    // Covers a camera that was in the scene before the manager. With no object of that name,
    // m_RoomCamera keeps its default until PlaceRoomCamera sets it.
    if (engine::GameObject* camera = world.find("RoomCamera")) manager.m_RoomCamera = camera;
    game.AddComponent<kx_RoomSettings>();

    engine::GameObject& clock = child(root, "MatchTimeManager");
    clock.AddComponent<net::NetworkView>().SetSceneViewID(kMatchTimeManagerViewId);
    clock.AddComponent<kx_MatchTimeManager>();
    child(root, "RoundFinish").AddComponent<kx_RoundFinishUI>();
    child(root, "GameFinish").AddComponent<kx_GameFinish>();

    engine::GameObject& feed = child(root, "KillFeed");
    feed.AddComponent<kx_KillFeedUI>();
    feed.AddComponent<kx_KillFeed>();
    feed.AddComponent<kx_LocalKillUI>();

    child(root, "Scoreboard").AddComponent<kx_PlayerScoreboard>();
    child(root, "PlayerSelector").AddComponent<kx_PlayerSelector>();

    engine::GameObject& menu = child(root, "RoomMenu");
    menu.AddComponent<kx_SpectatorMode>();
    menu.AddComponent<kx_KickVotationUI>();
    menu.AddComponent<kx_KickVotation>();
    menu.AddComponent<kx_RoomMenu>();
    menu.AddComponent<kx_RoomMenuHud>();
    menu.AddComponent<kx_AFK>();

    // Every mode's object; the one of the room's mode registers itself.
    engine::GameObject& modes = child(root, "GameModes");
    child(modes, "TeamDeathMatch").AddComponent<kx_TeamDeathMatch>();
    child(modes, "FreeForAll").AddComponent<kx_FreeForAll>();
    child(modes, "GunRace").AddComponent<kx_GunRace>();
    child(modes, "CaptureOfFlag").AddComponent<kx_CaptureOfFlag>();
}

void PlaceFlag(engine::GameObject& flag, Team team) {
    EnsureDispatcher(flag.world());
    // Team2 takes id 4 and any other value takes id 3, so the two flags of a map must be given
    // different teams to keep their ids apart.
    flag.AddComponent<net::NetworkView>().SetSceneViewID(team == Team::Team2 ? kTeam2FlagViewId
                                                                             : kTeam1FlagViewId);
    kx_FlagPoint& point = flag.AddComponent<kx_FlagPoint>();
    // The team and colour are assigned once AddComponent has returned, so code that runs while the
    // component is being added still sees the defaults.
    point.Team = team;
    point.IconColor = kx_Extensions::GetTeamColor(team);
}

void PlaceSpawnPoint(engine::GameObject& point, Team team, float spreadRadius) {
    kx_SpawnPoint& spawn = point.AddComponent<kx_SpawnPoint>();
    spawn.m_Team = team;
    spawn.SpawnSpace = spreadRadius;
}

void PlaceRoomCamera(engine::GameObject& camera) {
    // Covers a camera placed after the manager. Without a manager nothing is stored, and
    // PlaceMatchObjects later finds the camera only if it is named "RoomCamera".
    if (kx_GameManager* manager = kx_GameManager::Instance()) manager->m_RoomCamera = &camera;
}

}  // namespace match
