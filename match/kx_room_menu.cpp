// The room menu: input flags, the pause and scoreboard keys, team joins, the way out.
#include "match/kx_room_menu.h"

#include "account/kx_data_base.h"
#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "input/kx_touch_helper.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_player_selector.h"
#include "match/kx_room_menu_hud.h"
#include "match/kx_room_settings.h"
#include "match/match_probe.h"
#include "match/match_stats.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/camera.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"

namespace {

// Runs the menu layer of a match: it follows spawn and death events to know whether the local
// player is playing, polls the pause and scoreboard keys, passes team joins to the game manager
// and returns the client to the main menu. The visible menu belongs to kx_RoomMenuHud, which is
// told what to show. Leaving has two stages: a request asks the network client to leave, and the
// LeftRoom event then starts a coroutine that fades out and loads the menu scene. Event
// subscriptions last from enable to disable.
net::Client* client() { return kx_NexoNetwork::NexoClient(); }
std::string mainMenu() {
    kx_GameData* d = kx_GameData::Instance();
    return d ? d->MainMenuScene : std::string("MainMenu");
}
}  // namespace

void kx_RoomMenu::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    net::Client* c = client();
    // Outside a room and not offline there is no match, so no recording starts and the player HUD
    // is left as it is.
    if (!c || !(c->inRoom() || c->offlineMode())) return;
    match::MatchStats::StartRecording();
    if (kx_UIReferences* hud = kx_UIReferences::Instance())
        if (engine::GameObject* own = hud->PlayerHUD.get()) own->SetActive(false);
}

void kx_RoomMenu::OnEnable() {
    kx_Behaviour::OnEnable();
    // Keeps a repeated enable from binding the handlers twice, which would make one pause press
    // toggle the menu twice.
    if (subscribed_) return;
    kx_EventHandler::onLocalPlayerSpawn +=
        kx_EventHandler::VoidEvent::Bind<&kx_RoomMenu::onSpawn>(this);
    kx_EventHandler::onLocalPlayerDeath +=
        kx_EventHandler::VoidEvent::Bind<&kx_RoomMenu::onDeath>(this);
    kx_NexoCallbacks::LeftRoom += kx_Delegate<>::Bind<&kx_RoomMenu::OnLeftRoom>(this);
    kx_TouchHelper::OnPause += kx_TouchHelper::ButtonEvent::Bind<&kx_RoomMenu::TogglePause>(this);
    subscribed_ = true;
}

void kx_RoomMenu::OnDisable() {
    kx_Behaviour::OnDisable();
    if (!subscribed_) return;
    // Each removal names the same method and object as the binding in OnEnable; a handler added
    // there needs its counterpart here.
    kx_EventHandler::onLocalPlayerSpawn -=
        kx_EventHandler::VoidEvent::Bind<&kx_RoomMenu::onSpawn>(this);
    kx_EventHandler::onLocalPlayerDeath -=
        kx_EventHandler::VoidEvent::Bind<&kx_RoomMenu::onDeath>(this);
    kx_NexoCallbacks::LeftRoom -= kx_Delegate<>::Bind<&kx_RoomMenu::OnLeftRoom>(this);
    kx_TouchHelper::OnPause -= kx_TouchHelper::ButtonEvent::Bind<&kx_RoomMenu::TogglePause>(this);
    subscribed_ = false;
}

void kx_RoomMenu::OnDestroy() {
    // Drops the subscriptions even if no disable came first. After a disable, subscribed_ is
    // already false and the removals are skipped.
    OnDisable();
    kx_Behaviour::OnDestroy();
    ReleaseInstance(*this);
}

void kx_RoomMenu::onSpawn() {
    if (kx_UIReferences* hud = kx_UIReferences::Instance())
        if (engine::GameObject* own = hud->PlayerHUD.get()) own->SetActive(true);
    // Set whether or not a HUD exists, as the flag is read apart from it, for instance when
    // ShowMenu decides on the suicide button.
    isPlaying = true;
}

void kx_RoomMenu::onDeath() {
    if (kx_UIReferences* hud = kx_UIReferences::Instance())
        if (engine::GameObject* own = hud->PlayerHUD.get()) own->SetActive(false);
    isPlaying = false;
}

void kx_RoomMenu::OnUpdate() {
    isCursorLocked = engine::Cursor::lockState() == engine::CursorLockMode::Locked;
    if (engine::Input::GetKeyDown(PauseMenuKey)) TogglePause();
    kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance();
    // Press and release both toggle, so holding the key shows a hidden scoreboard and letting go
    // hides it. If the board was already up, the press hides it and the release brings it back.
    if (!isFinish && hud &&
        (engine::Input::GetKeyDown(ScoreboardKey) || engine::Input::GetKeyUp(ScoreboardKey)))
        hud->ShowScoreboard(!hud->isScoreboardShown());
}

void kx_RoomMenu::TogglePause() {
    kx_GameManager* manager = kx_GameManager::Instance();
    kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance();
    if (!manager || !manager->FirstSpawnDone() || isFinish || !hud) return;
    // This is the state before the toggle, so the calls below take it or its opposite. With the
    // menu open, paused is true: the menu closes, the cursor locks, the crosshair returns and the
    // pause event carries false.
    const bool paused = hud->isMenuOpen();
    hud->ShowMenu(!paused);
    engine::Cursor::setLockState(paused ? engine::CursorLockMode::Locked
                                        : engine::CursorLockMode::None);
    kx_GameManager::ShowCrosshair(paused);
    kx_EventHandler::DispatchGamePauseEvent(!paused);
}

void kx_RoomMenu::OnAutoTeam() {
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    isPlaying = true;
}

void kx_RoomMenu::JoinTeam(Team team) {
    kx_GameManager* manager = kx_GameManager::Instance();
    if (!manager) return;
    // A one-team mode replaces the requested side before anything uses it, so the announcement and
    // the spawn both get Team::All.
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance();
        facade && facade->isOneTeamModeUpdate())
        team = Team::All;
    // Announced ahead of the waiting check, so a player who has to sit out the round is still
    // reported as joined.
    kx_RoomSettings::AnnounceTeamJoin(team, kx_Extensions::GetTeamName(team));
    const GameModeSettings* mode = kx_Extensions::GetModeInfo(
        kx_Extensions::GetGameMode(client() ? client()->room() : nullptr));
    // In a mode that holds newcomers while a round is being played, the player is given the team
    // but not spawned. In any other match state the same mode falls through to the normal spawn.
    if (mode && mode->onRoundStartedSpawn == RoundStartedSpawn::WaitUntilRoundFinish &&
        manager->GameMatchState == MatchState::Playing) {
        if (onWaitUntilRoundFinish) onWaitUntilRoundFinish(team);
        manager->SetLocalPlayerToTeam(team);
        return;
    }
    manager->SpawnPlayer(team);
    // While the in-match selector is in use the cursor is left alone, since the player still has
    // to pick with it.
    if (!kx_PlayerSelector::InMatch()) engine::Cursor::setLockState(engine::CursorLockMode::Locked);
}

void kx_RoomMenu::LeftOfRoom() {
    match::MatchStats::Current().SaveOnce();
    net::Client* c = client();
    // With no room to leave, no LeftRoom event can be waited for, so the scene is loaded here
    // directly.
    if (!c || !(c->inRoom() || c->offlineMode())) {
        engine::SceneManagement::LoadScene(mainMenu());
        return;
    }
    c->leaveRoom(true);
}

void kx_RoomMenu::OnLeftRoom() {
    // leaving_ is never cleared, so a second event cannot start a second coroutine and load the
    // scene twice.
    if (leaving_) return;
    leaving_ = true;
    engine::Log::Info("Local client left the room");
    match::MatchProbe::Current().Record(match::ProbeKind::Left, {}, "left the room");
    if (net::Client* c = client()) c->setMessageQueueRunning(false);
    if (kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance()) clock->setEnabled(false);
    if (kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance()) hud->ShowMenu(false);
    StartCoroutine(backToLobby());
}

engine::Routine kx_RoomMenu::backToLobby() {
    // The load comes at least two seconds after the room was left: one second before the fade
    // starts and one after.
    co_await engine::WaitForSeconds{1.0f};
    if (kx_UIReferences* hud = kx_UIReferences::Instance()) hud->FadeBlackScreen(1.0f, 1.0f);
    co_await engine::WaitForSeconds{1.0f};
    // A save still on its way is let through before the scene goes.
    while (kx_DataBase* db = kx_DataBase::Instance()) {
        // The database is looked up again each frame, so the wait ends when its task finishes or
        // when the instance is gone.
        if (!db->IsRunningTask()) break;
        co_await engine::NextFrame{};
    }
    engine::SceneManagement::LoadScene(mainMenu());
}
