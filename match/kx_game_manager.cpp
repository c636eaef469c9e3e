// The match manager: state, game-mode registration and forwarding, the wait for players,
// spawning the local player, the actor registry and the room service's callbacks.
#include "match/kx_game_manager.h"

#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_override_player_prefab.h"
#include "match/kx_player_selector.h"
#include "match/kx_spawn_point_manager.h"
#include "match/match_hud.h"
#include "match/match_links.h"
#include "match/match_probe.h"
#include "match/match_view_ids.h"
#include "match/sender_check.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_mini_map.h"
#include "platform/engine/camera.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

namespace {

// Runs the local side of a match and links the room service, the game mode and the player objects.
// Awake prepares the network view and its handlers, then lets queued messages flow; a mode object
// registers through IsGameMode and from then on receives kills, deaths, points, the end of time
// and room events. The master sends the match state as a remote call and applyMatchState stores it
// on receipt. Spawning fills LocalActor, while remote players arrive through OnRemoteActorChange
// in a list that the Find and Get methods search. The values in this struct are shared through
// static accessors and partly reset by Awake.
struct ManagerStatics {
    engine::Handle<kx_GameManager> instance;
    int localPlayerViewID = -1;
    int suicideCount = 0;
    bool joined = false;
    bool blockCursor = false;
};
engine::WorldLocal<ManagerStatics> g_statics;

net::Client* client() { return kx_NexoNetwork::NexoClient(); }
const net::Room* room() {
    net::Client* c = client();
    return c ? c->room() : nullptr;
}
bool isMaster() {
    net::Client* c = client();
    return c && c->isMasterClient();
}
const net::Player* localPlayer() {
    net::Client* c = client();
    return c ? c->localPlayer() : nullptr;
}
std::string localNick() {
    const net::Player* p = localPlayer();
    return p ? p->nickName : std::string("None");
}
// Finishing is taken as the highest state. A state added after it in the enum would be refused on
// receipt until this bound moves.
bool validMatchState(int v) { return v >= 0 && v <= static_cast<int>(MatchState::Finishing); }

}  // namespace

// [SECTION] statics

int& kx_GameManager::LocalPlayerViewID() { return g_statics->localPlayerViewID; }
int& kx_GameManager::SuicideCount() { return g_statics->suicideCount; }
bool& kx_GameManager::Joined() { return g_statics->joined; }
bool& kx_GameManager::BlockCursor() { return g_statics->blockCursor; }
// Looked up on each call through the LocalPlayer handle, so the result is null before the first
// spawn and after the player object is gone.
IMatchPlayer* kx_GameManager::LocalPlayerReferences() const {
    engine::GameObject* go = LocalPlayer.get();
    return go ? go->GetComponent<IMatchPlayer>() : nullptr;
}

float kx_GameManager::PlayedTime() const { return engine::Time::time() - StartPlayTime; }

net::NetworkView* kx_GameManager::View() const {
    return gameObject().GetComponent<net::NetworkView>();
}

// [SECTION] life cycle

void kx_GameManager::Awake() {
    ClaimInstance(*this);
    net::NetworkView* view = View();
    if (!view) view = &gameObject().AddComponent<net::NetworkView>();
    // Id 0 means not yet assigned. The fixed scene id lets the managers of all clients address
    // each other without any of them having been spawned over the network.
    if (view->viewID() == 0) view->SetSceneViewID(match::kGameManagerViewId);
    // The handlers must exist before the message queue resumes below, or a match state waiting in
    // it would find nobody to take it.
    registerRpcs();
    if (!registered) {
        if (auto* service = net::NetworkService::Current()) {
            service->addListener(this);
            // Remembers the service it joined, so OnDestroy leaves that same one even if the
            // current service has changed by then.
            listeningTo_ = service;
        }
        registered = true;
    }
    // The queue was paused while the scene loaded; the scene's objects exist now.
    if (net::Client* c = client()) c->setMessageQueueRunning(true);
    // These values live outside the object, so they are cleared here for the new match instead of
    // keeping those of the last one.
    BlockCursor() = false;
    Joined() = false;
    SuicideCount() = 0;
    // A provisional start: the first spawn sets it again in AfterSpawnSetup.
    StartPlayTime = engine::Time::time();
    LocalActor.isRealPlayer = true;
    LocalActor.Name = localNick();
    ShowCrosshair(false);
    if (kx_MiniMap* minimap = kx_MiniMap::Instance())
        minimap->MiniMapCanvas().setEnabled(false);
    else
        engine::Log::Info("Minimap is enabled but not integrated in this map");
    if (!OverridePlayerPrefab)
        OverridePlayerPrefab = engine::FindObjectOfType<kx_OverridePlayerPrefab>();
    kx_GameData* data = kx_GameData::Instance();
    // Players coming from a waiting room have already chosen a team, so they are spawned without
    // asking, two seconds after loading. A player without a team is left to choose one.
    if (data && data->lobbyJoinMethod == LobbyJoinMethod::WaitingRoom &&
        kx_Extensions::GetPlayerTeam(localPlayer()) != Team::None)
        Invoke(
            "SpawnPlayerWithCurrentTeam", [this] { SpawnPlayerWithCurrentTeam(); }, 2.0f);
}

void kx_GameManager::OnEnable() {
    // The flag keeps the subscription single however often the object is enabled.
    if (!listeningActors_) {
        kx_EventHandler::onRemoteActorChange +=
            kx_EventHandler::RemoteActorEvent::Bind<&kx_GameManager::OnRemoteActorChange>(this);
        listeningActors_ = true;
    }
}

void kx_GameManager::Start() {
    if (!GameModeLogic()) engine::Log::Warning("No Game Mode has been assigned yet!");
}

void kx_GameManager::OnDisable() {
    if (listeningActors_) {
        kx_EventHandler::onRemoteActorChange -=
            kx_EventHandler::RemoteActorEvent::Bind<&kx_GameManager::OnRemoteActorChange>(this);
        listeningActors_ = false;
    }
}

void kx_GameManager::OnDestroy() {
    // Called directly so the actor event is released even if the object was not disabled first;
    // its flag makes a repeated call harmless.
    OnDisable();
    unsubscribeMode();
    if (listeningTo_) listeningTo_->removeListener(this);
    listeningTo_ = nullptr;
    ReleaseInstance(*this);
}

// [SECTION] match state and game mode

void kx_GameManager::registerRpcs() {
    net::NetworkView* view = View();
    // Both calls are accepted from the master alone and end in applyMatchState. They differ in the
    // sync flag, which affects the log texts and not the state stored.
    view->RegisterRpc<int>("RPCMatchState", [this](int state, const net::MessageInfo& info) {
        if (!match::AcceptFromMaster(info, "\"RPCMatchState\"")) return;
        applyMatchState(state, info, false);
    });
    view->RegisterRpc<int>("RPCSyncGame", [this](int state, const net::MessageInfo& info) {
        if (!match::AcceptFromMaster(info, "\"RPCSyncGame\"")) return;
        applyMatchState(state, info, true);
    });
}

void kx_GameManager::applyMatchState(int state, const net::MessageInfo& info, bool sync) {
    // The number comes from the network, so its range is checked before the cast; a bad one is
    // logged and the old state stays.
    if (!validMatchState(state)) {
        match::WarnRefused(sync ? "\"RPCSyncGame\"" : "\"RPCMatchState\"", info,
                           "match state " + std::to_string(state) + " is out of range");
        return;
    }
    const auto s = static_cast<MatchState>(state);
    if (sync) engine::Log::Info("Game sync by master, match state: " + std::string(enumName(s)));
    GameMatchState = s;
    match::MatchProbe::Current().Record(match::ProbeKind::MatchState, {}, std::string(enumName(s)));
}

// Any client may call this, but only the master's call has an effect. The state is not written
// here: the master too gets it through RPCMatchState, so all clients take the same path.
void kx_GameManager::SetGameState(MatchState state) {
    if (!isMaster()) return;
    net::NetworkView* view = View();
    if (view->viewID() == 0) view->SetSceneViewID(match::kGameManagerViewId);
    view->RPC("RPCMatchState", net::RpcTarget::All, static_cast<int>(state));
}

// logic_ is a plain interface pointer and cannot tell whether its object still exists, so
// logicOwner_ is tested before it is handed out. Callers must expect null.
IGameMode* kx_GameManager::GameModeLogic() const { return logicOwner_ ? logic_ : nullptr; }

// Each mode object asks whether it is the one being played. The first to match the room's mode is
// registered and gets true; the others get false and should stay idle. A second match is refused
// while the first owner is still there.
bool kx_GameManager::IsGameMode(GameMode mode, IGameMode& logic, engine::Component& owner) {
    if (GetGameMode() != mode) return false;
    if (GameModeLogic()) {
        engine::Log::Error(
            "A GameMode has been assigned before, only 1 game mode can be assigned per match.");
        return false;
    }
    logic_ = &logic;
    logicOwner_ = &owner;
    // Subscribed once even if a later mode replaces one whose owner is gone, since modeLocalDeath
    // looks up the current mode at each death.
    if (!modeSubscribed_) {
        kx_EventHandler::onLocalPlayerDeath +=
            kx_EventHandler::VoidEvent::Bind<&kx_GameManager::modeLocalDeath>(this);
        modeSubscribed_ = true;
    }
    engine::Log::Info("Game Mode: " + kx_Extensions::GetName(mode));
    return true;
}

void kx_GameManager::unsubscribeMode() {
    if (!modeSubscribed_) return;
    kx_EventHandler::onLocalPlayerDeath -=
        kx_EventHandler::VoidEvent::Bind<&kx_GameManager::modeLocalDeath>(this);
    modeSubscribed_ = false;
}

void kx_GameManager::modeLocalDeath() {
    if (IGameMode* m = GameModeLogic()) m->OnLocalPlayerDeath();
}

void kx_GameManager::OnLocalPlayerKill() {
    if (IGameMode* m = GameModeLogic()) m->OnLocalPlayerKill();
}

void kx_GameManager::SetPointFromLocalPlayer(int points, GameMode mode) {
    SetPoint(points, mode, kx_Extensions::GetPlayerTeam(localPlayer()));
}

// Points meant for a mode other than the room's are dropped, so scene objects of several modes can
// report here without checking first.
void kx_GameManager::SetPoint(int points, GameMode mode, Team team) {
    IGameMode* m = GameModeLogic();
    if (m && GetGameMode() == mode) m->OnLocalPoint(points, team);
}

void kx_GameManager::OnGameTimeFinish(bool gameOver) {
    // Set before the mode is told, so a spawn requested from its OnFinishTime is already refused
    // by SpawnPlayer.
    GameFinish = true;
    if (IGameMode* m = GameModeLogic()) m->OnFinishTime(gameOver);
}

bool kx_GameManager::isLocalPlayerWinner() const {
    IGameMode* m = GameModeLogic();
    return m && m->isLocalPlayerWinner();
}

// [SECTION] waiting for players

namespace {
struct TeamCounts {
    int team1 = 0, team2 = 0;
};
// Inactive players and those without a team count for neither side, so the sum can be lower than
// the number of players in the room.
TeamCounts countTeams(const net::Room& r) {
    TeamCounts n;
    for (const auto& [_, p] : r.players) {
        if (p.isInactive) continue;
        Team t = kx_Extensions::GetPlayerTeam(&p);
        n.team1 += t == Team::Team1 ? 1 : 0;
        n.team2 += t == Team::Team2 ? 1 : 0;
    }
    return n;
}
int playerCount() {
    const net::Room* r = room();
    return r ? static_cast<int>(r->playerCount()) : 0;
}
}  // namespace

// Returns true when the match has to wait. For a minimum of 2 or more, a team mode needs the head
// count and at least one active player on each side: with a minimum of 4, four players all in
// Team1 still wait. A one-team mode needs the head count alone.
bool kx_GameManager::WaitForPlayers(int MinPlayers) {
    if (MinPlayers >= 2) {
        if (isOneTeamMode()) {
            if (playerCount() >= MinPlayers) return false;
        } else if (const net::Room* r = room(); r && playerCount() >= MinPlayers) {
            TeamCounts n = countTeams(*r);
            if (n.team1 > 0 && n.team2 > 0) {
                if (onAllPlayersRequiredIn) onAllPlayersRequiredIn();
                return false;
            }
        }
    }
    // Kept for CheckPlayersInMatch, which repeats the test as players pick teams, and for the
    // waiting text.
    WaitingPlayersAmount = MinPlayers;
    SetGameState(MatchState::Waiting);
    return true;
}

std::string kx_GameManager::WaitingPlayersText() const {
    return engine::Format(kx_GameTexts::WaitingPlayers, playerCount(), WaitingPlayersAmount);
}

void kx_GameManager::ShowWaitingText(std::string text) {
    waitingText_ = std::move(text);
    match::ShowSpotText(world(), match::HudSpot::Misc, "WaitingPlayers", waitingText_);
}

// Called on every client when some player's team changes. It either updates the waiting text or,
// once the conditions hold, starts the match.
void kx_GameManager::CheckPlayersInMatch() {
    kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
    // A running clock or any state other than Waiting means the start has already been dealt with,
    // so later team changes do nothing.
    if ((clock && clock->Initialized) || GameMatchState != MatchState::Waiting) return;
    const net::Room* r = room();
    if (!r) return;
    if (playerCount() < WaitingPlayersAmount) {
        ShowWaitingText(WaitingPlayersText());
        return;
    }
    if (!isOneTeamMode()) {
        TeamCounts n = countTeams(*r);
        // Enough players are not enough in a team mode: 4 in Team1 and 0 in Team2 keep waiting,
        // while 3 and 1 may start.
        if ((n.team1 == 0 || n.team2 == 0) && WaitingPlayersAmount >= 2) {
            ShowWaitingText("Waiting for balance team players");
            return;
        }
    }
    SetGameState(MatchState::Starting);
    // The clock is set up by the master alone and before it is switched to Started. The other
    // clients skip the setup but still make the switch.
    if (clock && isMaster()) clock->InitAfterWait();
    if (clock) clock->SetTimeState(RoomTimeState::Started, true);
    if (onAllPlayersRequiredIn) onAllPlayersRequiredIn();
    HideWaitingText();
}

// [SECTION] spawning

bool kx_GameManager::SpawnPlayer(Team team) {
    // A spawn is already pending, so this request is dropped and the current player object is left
    // alone.
    if (spawnInQueque) return false;
    // The old object goes before the new one is made, so the player never owns two. Through the
    // service the removal also reaches the other clients; without a service it is a local one.
    if (engine::GameObject* go = LocalPlayer.get()) {
        if (auto* service = net::NetworkService::Current())
            service->Destroy(*go);
        else
            engine::Destroy(go);
        LocalPlayer.reset();
    }
    // After the end of the match the old object is still removed above, but no new one follows.
    if (GameFinish) {
        if (engine::GameObject* cam = m_RoomCamera.get()) cam->SetActive(false);
        return false;
    }
    // The team is published as a player property before spawning, so it is set whichever of the
    // paths below makes the object.
    kx_Extensions::SetPlayerTeam(localPlayer(), team);
    LocalPlayerTeam = team;
    // The model selector chooses the template when the game has one.
    if (kx_PlayerSelectorData::Instance()) {
        // Outside in-match selection the model was picked beforehand. Otherwise the selector
        // decides, and its answer becomes the result. Without a selector in the scene the default
        // template is used.
        if (!kx_PlayerSelector::InMatch()) {
            kx_PlayerSelector::SpawnPreSelectedPlayer(team);
            return true;
        }
        if (kx_PlayerSelector* selector = kx_PlayerSelector::Instance())
            return selector->TrySpawnSelectedPlayer(team);
    }
    SpawnPlayerModel(team);
    return true;
}

void kx_GameManager::SpawnPlayerWithCurrentTeam() {
    if (SpawnPlayer(kx_Extensions::GetPlayerTeam(localPlayer())))
        engine::Cursor::setLockState(engine::CursorLockMode::Locked);
}

void kx_GameManager::SpawnPlayerIfAlreadyInstanced() {
    if (LocalPlayer) SpawnPlayer(kx_Extensions::GetPlayerTeam(localPlayer()));
}

// Every team except Team2 uses the first player's template. The scene's override wins over the
// game data, but only for a team whose entry is filled in; an empty one falls back.
std::string kx_GameManager::PlayerTemplateFor(Team team) const {
    kx_GameData* data = kx_GameData::Instance();
    std::string fromData =
        data ? (team == Team::Team2 ? data->Player2 : data->Player1) : std::string();
    if (const kx_OverridePlayerPrefab* o = OverridePlayerPrefab.get()) {
        const std::string& own = team == Team::Team2 ? o->Team2Player : o->Team1Player;
        if (!own.empty()) return own;
    }
    return fromData;
}

void kx_GameManager::SpawnPlayerModel(Team team) {
    engine::Vector3 position;
    engine::Quaternion rotation;
    // Without a spawn point manager the position and rotation keep their default values.
    if (kx_SpawnPointManager* spawns = kx_SpawnPointManager::Instance())
        spawns->GetPlayerSpawnPosition(team, position, rotation);
    // A failed creation stops here, so the room camera stays as it was and m_enterInGame is not
    // set.
    if (!InstancePlayer(PlayerTemplateFor(team), position, rotation, team)) return;
    AfterSpawnSetup();
    m_enterInGame = true;
}

engine::GameObject* kx_GameManager::InstancePlayer(const std::string& templateName,
                                                   engine::Vector3 position,
                                                   engine::Quaternion rotation, Team team) {
    auto* service = net::NetworkService::Current();
    // The team travels with the creation data, so other clients have it as soon as the object
    // appears and need not wait for the player property.
    engine::GameObject* go =
        service ? service->Instantiate(templateName, position, rotation,
                                       net::NetArray{net::NetValue(static_cast<int>(team))})
                : nullptr;
    if (!go) return nullptr;
    // Must be set before LocalPlayerReferences is used below, since that reads this handle.
    LocalPlayer = go;
    LocalActor.Actor = &go->transform();
    LocalActor.ActorView = go->GetComponent<net::NetworkView>();
    LocalActor.Team = team;
    LocalActor.isAlive = true;
    engine::Transform* aim = nullptr;
    if (IMatchPlayer* refs = LocalPlayerReferences()) aim = refs->AimReference();
    // A player object without an aim reference is aimed at by its own transform, so AimPosition is
    // set after every spawn.
    LocalActor.AimPosition = aim ? aim : &go->transform();
    match::MatchProbe::Current().Record(match::ProbeKind::Spawn, LocalActor.Name,
                                        std::string(enumName(team)));
    // Sent last, so listeners find LocalPlayer and LocalActor complete.
    kx_EventHandler::DispatchPlayerLocalSpawnEvent();
    return go;
}

void kx_GameManager::AfterSpawnSetup() {
    if (engine::GameObject* cam = m_RoomCamera.get()) cam->SetActive(false);
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    // Only the first entry restarts the play time. Respawns keep it, so the summary counts from
    // the first spawn and not from the latest life.
    if (!Joined()) {
        StartPlayTime = engine::Time::time();
        Joined() = true;
    }
    if (kx_MiniMap* minimap = kx_MiniMap::Instance())
        minimap->MiniMapCanvas().setEnabled(true);
    else
        engine::Log::Warning("MiniMap addon is enabled but not integrated in this scene");
    ShowCrosshair(true);
}

void kx_GameManager::ShowCrosshair(bool shown) {
    if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) crosshair->Show(shown);
}

// Sets the team without spawning. As Joined becomes true here, a later spawn no longer restarts
// StartPlayTime.
void kx_GameManager::SetLocalPlayerToTeam(Team team) {
    kx_Extensions::SetPlayerTeam(localPlayer(), team);
    LocalPlayerTeam = team;
    Joined() = true;
}

void kx_GameManager::DestroyPlayer(bool ActiveCamera) {
    if (engine::GameObject* go = LocalPlayer.get()) {
        if (auto* service = net::NetworkService::Current())
            service->Destroy(*go);
        else
            engine::Destroy(go);
    }
    // Cleared even when the object was already gone, so no stale handle remains.
    LocalPlayer.reset();
    if (engine::GameObject* cam = m_RoomCamera.get()) cam->SetActive(ActiveCamera);
}

// [SECTION] actor registry

bool kx_GameManager::liveEntry(const KorvoPlayer& p) const { return p.ActorView.get() != nullptr; }

// Entries whose view is gone stay in the list, so this search and those below pass over them with
// liveEntry. Null means that nobody has the id.
engine::Transform* kx_GameManager::FindActor(int viewID) const {
    for (const KorvoPlayer& p : OthersActorsInScene)
        if (liveEntry(p) && p.ActorView->viewID() == viewID) return p.Actor.get();
    if (const net::NetworkView* v = LocalActor.ActorView.get(); v && v->viewID() == viewID)
        return LocalActor.Actor.get();
    return nullptr;
}

engine::Transform* kx_GameManager::FindActor(const net::Player& player) const {
    for (const KorvoPlayer& p : OthersActorsInScene)
        if (liveEntry(p) && p.ActorNumber() == player.actorNumber) return p.Actor.get();
    if (LocalActor.ActorView && LocalActor.ActorNumber() == player.actorNumber)
        return LocalActor.Actor.get();
    return nullptr;
}

// Remote players are matched by the name of their game object, the local one by the nick name of
// the view's owner. The result points into the list and is valid only until an actor is added.
KorvoPlayer* kx_GameManager::FindActor(const std::string& name) {
    for (KorvoPlayer& p : OthersActorsInScene)
        if (liveEntry(p) && p.Actor && p.Actor->gameObject().name() == name) return &p;
    if (const net::NetworkView* v = LocalActor.ActorView.get();
        v && v->owner() && v->owner()->nickName == name)
        return &LocalActor;
    return nullptr;
}

KorvoPlayer* kx_GameManager::FindKorvoActor(int viewID) {
    if (const net::NetworkView* v = LocalActor.ActorView.get(); v && v->viewID() == viewID)
        return &LocalActor;
    for (KorvoPlayer& p : OthersActorsInScene)
        if (liveEntry(p) && p.ActorView->viewID() == viewID) return &p;
    return nullptr;
}

KorvoPlayer* kx_GameManager::GetKorvoPlayer(const std::string& nickName) {
    for (KorvoPlayer& p : OthersActorsInScene)
        if (liveEntry(p) && p.Name == nickName) return &p;
    // The local record is returned even before a spawn or after a death, so its handles may be
    // empty.
    if (nickName == localNick()) return &LocalActor;
    return nullptr;
}

const std::vector<KorvoPlayer*>& kx_GameManager::GetKorvoPlayerInTeam(Team team) {
    // scratch_ is shared with GetNonTeamMatePlayers: each call to either one overwrites the
    // previous result. Use the list at once, and do not keep its pointers past a change of
    // OthersActorsInScene.
    scratch_.clear();
    for (KorvoPlayer& p : OthersActorsInScene)
        if (liveEntry(p) && p.Team == team) scratch_.push_back(&p);
    if (LocalActor.Team == team) scratch_.push_back(&LocalActor);
    return scratch_;
}

const std::vector<KorvoPlayer*>& kx_GameManager::GetNonTeamMatePlayers(bool includeBots) {
    scratch_.clear();
    // The local player is left out without a test of its own, as only the list of others is
    // searched. Bots are included on request.
    const Team mine = LocalActor.Team;
    for (KorvoPlayer& p : OthersActorsInScene)
        if (liveEntry(p) && p.Team != mine && (p.isRealPlayer || includeBots))
            scratch_.push_back(&p);
    return scratch_;
}

// Records are keyed by actor name. A spawn replaces the record of that name or adds one; a removal
// only marks it dead, so the entry can be filled again on respawn.
void kx_GameManager::OnRemoteActorChange(const std::string& actorName, KorvoPlayer* record,
                                         bool spawning) {
    for (KorvoPlayer& p : OthersActorsInScene) {
        if (p.Name != actorName) continue;
        if (!spawning) {
            // Announced from the object's own destruction, so "gone" includes going.
            if (!p.Actor || p.Actor->gameObject().isDestroying()) p.isAlive = false;
        } else if (record) {
            p = *record;
            // The sender may not have filled in the view. It is fetched from the object, because
            // liveEntry would otherwise hide this actor from every search.
            if (!p.ActorView && p.Actor)
                p.ActorView = p.Actor->gameObject().GetComponent<net::NetworkView>();
        }
        return;
    }
    // The removal of an actor that was never registered needs no action.
    if (!spawning) return;
    if (!record) {
        engine::Log::Warning("Actor data for " + actorName + " has not been build yet.");
        return;
    }
    KorvoPlayer entry = *record;
    if (!entry.ActorView && entry.Actor)
        entry.ActorView = entry.Actor->gameObject().GetComponent<net::NetworkView>();
    // Growing the vector can move its elements, which invalidates record pointers handed out
    // earlier by the Find and Get methods.
    OthersActorsInScene.push_back(std::move(entry));
}

// [SECTION] room service callbacks

void kx_GameManager::onPlayerEnteredRoom(const net::Player& player) {
    engine::Log::Info("Player connected: " + player.nickName);
    if (isMaster())
        View()->RPCToPlayer("RPCSyncGame", player.actorNumber, static_cast<int>(GameMatchState));
    // Every client tells its own mode about the newcomer; just the master sends the match state
    // above, to that player alone.
    if (IGameMode* m = GameModeLogic()) m->OnOtherPlayerEnter(player);
}

void kx_GameManager::onPlayerLeftRoom(const net::Player& player) {
    engine::Log::Info("Player disconnected: " + player.nickName);
    if (IGameMode* m = GameModeLogic()) m->OnOtherPlayerLeave(player);
}

void kx_GameManager::onRoomPropertiesUpdate(const net::NetTable& changed, const net::MessageInfo&) {
    if (IGameMode* m = GameModeLogic()) m->OnRoomPropertiesUpdate(changed);
}

void kx_GameManager::onMasterClientSwitched(const net::Player& newMaster) {
    engine::Log::Info("The old masterclient left, we have a new masterclient: " +
                      newMaster.nickName);
    if (IMatchChat* chat = match::Links().chat.get())
        chat->AppendLine("We have a new MasterClient: " + newMaster.nickName);
}

void kx_GameManager::onDisconnected(net::DisconnectCause cause, const std::string&) {
    engine::Log::Info("Clean up a bit after server quit, cause: " +
                      std::string(net::causeName(cause)));
    // Stops delivery while the scene changes. The Awake of the next manager switches it on again.
    if (net::Client* c = client()) c->setMessageQueueRunning(false);
    kx_GameData* data = kx_GameData::Instance();
    engine::SceneManagement::LoadScene(data ? data->OnDisconnectScene : "MainMenu");
}

void kx_GameManager::onPlayerPropertiesUpdate(const net::Player&, const net::NetTable& changed,
                                              const net::MessageInfo&) {
    const net::NetValue* team = net::find(changed, PropertiesKeys::TeamKey);
    if (!team) return;
    // The text "None" marks a player without a team. Such a change cannot complete the sides, so
    // it merely refreshes the waiting text, while a real team may start the match.
    if (team->asString() != "None") {
        CheckPlayersInMatch();
    } else if (GameMatchState == MatchState::Waiting) {
        ShowWaitingText(WaitingPlayersText());
    }
}
