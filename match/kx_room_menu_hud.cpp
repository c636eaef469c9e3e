// The HUD's menu operations, notices, the round's reset and the high-ping kick.
#include "match/kx_room_menu_hud.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/peer_text.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/kx_kick_votation.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_player_scoreboard.h"
#include "match/kx_player_selector.h"
#include "match/kx_room_menu.h"
#include "match/kx_room_settings.h"
#include "match/kx_round_finish_ui.h"
#include "match/kx_watch_mode.h"
#include "match/match_hud.h"
#include "match/match_probe.h"
#include "match/match_stats.h"
#include "match/room_props.h"
#include "match/upper_text.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/camera.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"

namespace {

// Drives the in-match HUD: the pause menu and its tabs, the join buttons, the kill and respawn
// notices, the round reset and the kick for high ping. Most of the state it works on, such as the
// menu state, whether the player is in a team and the number of team changes, is kept in
// kx_UIReferences and reached through Hud(). Buttons are wired once on waking, and room details
// are filled in at the start and again at each round reset. Team joins go through kx_RoomMenu,
// after which the HUD is put into its playing layout. The ping check runs on a timer only in rooms
// that set a limit.
constexpr float kPingCheckEvery = 5.0f;
// Longer than two check intervals, so a passing spike does not kick. If the check at 5 s finds the
// ping high, the kick is due at 16 s, and the checks at 10 s and 15 s can each still call it off.
constexpr float kPingKickAfter = 11.0f;

net::Client* client() { return kx_NexoNetwork::NexoClient(); }
// Null without a client; setUp tests for that before it reads any room field.
const net::Room* room() {
    net::Client* c = client();
    return c ? c->room() : nullptr;
}
bool oneTeamMode() {
    const GameMode m = kx_Extensions::GetGameMode(room());
    return m == GameMode::FFA || m == GameMode::GR;
}
// Without room settings the answer is false, so callers treat the room as one where teams are
// picked by hand.
bool autoTeamRoom() {
    const kx_RoomSettings* s = kx_RoomSettings::Instance();
    return s && s->AutoTeamSelection();
}
void setActive(const engine::Handle<engine::GameObject>& go, bool active) {
    if (engine::GameObject* g = go.get()) g->SetActive(active);
}
// Widgets are components, so this overload switches the object they sit on. Like the one above, it
// ignores an empty handle.
template <class W>
void setActive(const engine::Handle<W>& widget, bool active) {
    if (W* w = widget.get()) w->gameObject().SetActive(active);
}
}  // namespace

kx_UIReferences& kx_RoomMenuHud::Hud() const { return match::Hud(world()); }
bool kx_RoomMenuHud::isMenuOpen() const { return Hud().isMenuOpen(); }
bool kx_RoomMenuHud::isScoreboardShown() const { return Hud().isScoreboardShown(); }
RoomMenuState kx_RoomMenuHud::state() const { return Hud().menuState; }

// [SECTION] life cycle

void kx_RoomMenuHud::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    wireButtons();
}

void kx_RoomMenuHud::Start() {
    net::Client* c = client();
    if (!c || !(c->inRoom() || c->offlineMode())) return;
    setUp();
    kx_GameData* data = kx_GameData::Instance();
    const bool waitingRoom = data && data->lobbyJoinMethod == LobbyJoinMethod::WaitingRoom;
    // Online, the waiting room always gets this layout; offline, only when teams are assigned
    // automatically. The join buttons are forced on because the ordinary test in SetUpJoinButtons
    // refuses them in an automatic-team room.
    if (waitingRoom && (!c->offlineMode() || autoTeamRoom())) {
        SetUpJoinButtons(true);
        setActive(Hud().SpectatorButton, false);
        ShowMenu(false);
    }
}

void kx_RoomMenuHud::OnEnable() {
    kx_Behaviour::OnEnable();
    if (!subscribed_) {
        kx_EventHandler::onRoundEnd +=
            kx_EventHandler::VoidEvent::Bind<&kx_RoomMenuHud::onRoundEnd>(this);
        subscribed_ = true;
    }
    // A room without the property gives 0 and the check is never scheduled. The comparison itself
    // uses Hud().MaxRoomPing, which setUp fills from the same property.
    maxRoomPing_ = match::RoomInt(PropertiesKeys::MaxPing).value_or(0);
    if (maxRoomPing_ > 0)
        InvokeRepeating(
            "CheckPing", [this] { CheckPing(); }, kPingCheckEvery, kPingCheckEvery);
}

void kx_RoomMenuHud::OnDisable() {
    kx_Behaviour::OnDisable();
    if (!subscribed_) return;
    kx_EventHandler::onRoundEnd -=
        kx_EventHandler::VoidEvent::Bind<&kx_RoomMenuHud::onRoundEnd>(this);
    subscribed_ = false;
}

void kx_RoomMenuHud::OnDestroy() {
    // Removes the round-end handler if no disable did so before; subscribed_ keeps the removal
    // from running twice.
    OnDisable();
    kx_Behaviour::OnDestroy();
    ReleaseInstance(*this);
}

void kx_RoomMenuHud::wireButtons() {
    if (wired_) return;
    wired_ = true;
    kx_UIReferences& hud = Hud();
    // Skips a button the HUD does not have. The listener holds a handle and looks the object up at
    // each click, so a click after it is gone does nothing.
    auto wire = [this](const engine::Handle<engine::ui::Button>& b, auto fn) {
        if (engine::ui::Button* button = b.get()) {
            engine::Handle<kx_RoomMenuHud> self(this);
            button->onClick.AddListener([self, fn] {
                if (kx_RoomMenuHud* h = self.get()) fn(*h);
            });
        }
    };
    wire(hud.ResumeButton, [](kx_RoomMenuHud& h) { h.Resume(); });
    wire(hud.ScoreboardButton, [](kx_RoomMenuHud& h) { h.ActiveScoreboard(); });
    wire(hud.OptionsButton, [](kx_RoomMenuHud& h) { h.ActiveOptions(); });
    wire(hud.ChangeTeamButton, [](kx_RoomMenuHud& h) { h.ActiveChangeTeam(); });
    wire(hud.SuicideButton, [](kx_RoomMenuHud& h) { h.Suicide(); });
    // Passing false asks for confirmation first; only the dialog's callback passes true.
    wire(hud.LeaveButton, [](kx_RoomMenuHud& h) { h.LeftRoom(false); });
    wire(hud.SpectatorButton, [](kx_RoomMenuHud& h) { h.SpectatorMode(true); });
    // The vote panel is looked up at the click and not here, so it need not exist yet when the
    // buttons are wired.
    wire(hud.PopUpKickButton, [](kx_RoomMenuHud&) {
        if (kx_KickVotationUI* vote = kx_KickVotationUI::Instance()) vote->RequestVotation();
    });
    // The scoreboard, by contrast, must exist by now: without it the join buttons get no
    // listeners, and wired_ prevents a later attempt.
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance()) {
        for (auto* table : {board->TwoTeamScoreboards[0].get(), board->TwoTeamScoreboards[1].get(),
                            board->OneTeamScoreboard.get()}) {
            if (!table) continue;
            // Copied into the listener, so a table's team has to be set before the wiring.
            const Team team = table->team;
            wire(table->joinButton, [team](kx_RoomMenuHud& h) { h.JoinTeam(team); });
        }
    }
}

// The HUD's room details: name, mode, sides, ping limit and goal.
void kx_RoomMenuHud::setUp() {
    kx_UIReferences& hud = Hud();
    const net::Room* r = room();
    if (!r) return;
    const GameMode mode = kx_Extensions::GetGameMode(r);
    if (auto* t = hud.RoomNameText.get()) t->setPlainText(match::Upper(r->name));
    if (auto* t = hud.GameModeText.get()) t->setText(match::Upper(kx_Extensions::GetName(mode)));
    const int capacity = r->maxPlayers;
    // A room for 8 reads "1 VS 7" in a one-team mode, one player against the rest, and "4 VS 4"
    // otherwise.
    if (auto* t = hud.PlayersText.get())
        t->setText(oneTeamMode() ? engine::Format("1 VS {0}", capacity - 1)
                                 : engine::Format("{0} VS {1}", capacity / 2, capacity / 2));
    // Without the room property the HUD keeps the limit it already had, and that value is the one
    // printed below.
    hud.MaxRoomPing = match::RoomInt(PropertiesKeys::MaxPing).value_or(hud.MaxRoomPing);
    if (auto* t = hud.MaxPingText.get()) t->setText(std::to_string(hud.MaxRoomPing));
    if (auto* t = hud.GoalText.get())
        t->setText(
            engine::Format("{0} KILLS", match::RoomInt(PropertiesKeys::RoomGoal).value_or(0)));
}

// [SECTION] menu operations

bool kx_RoomMenuHud::CanOfferChangeTeam(bool ignoreAutoTeam) const {
    // Everything has to hold at once: the game allows changes, the mode has two sides, the limit
    // is not passed and the match clock has started. The limit itself still counts as allowed:
    // with a maximum of 3, a count of 3 offers the button and 4 does not. ignoreAutoTeam lifts
    // only the automatic-team condition.
    const kx_GameData* data = kx_GameData::Instance();
    const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
    return data && data->CanChangeTeam && !oneTeamMode() &&
           Hud().ChangeTeamTimes <= data->MaxChangeTeamTimes &&
           (ignoreAutoTeam || !autoTeamRoom()) && clock &&
           clock->m_timeState == RoomTimeState::Started;
}

void kx_RoomMenuHud::ShowMenu(bool active) {
    kx_UIReferences& hud = Hud();
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance())
        board->SetActive(active, false);
    setActive(hud.TopMenu, active);
    setActive(hud.BottomMenu, active);
    // Worked out again on closing as well as opening, because the clock state and the change count
    // may have moved since the last call.
    setActive(hud.ChangeTeamButton, CanOfferChangeTeam(false));
    if (active) {
        const kx_RoomMenu* menu = kx_RoomMenu::Instance();
        const kx_RoomSettings* settings = kx_RoomSettings::Instance();
        // Offered only to a player who is alive in the match, by kx_RoomMenu's isPlaying, and only
        // where the room permits it.
        setActive(hud.SuicideButton, menu && menu->isPlaying && settings && settings->canSuicide);
        hud.menuState = RoomMenuState::Full;
        return;
    }
    // Closing also drops what was opened from the menu: the options panel, the scoreboard pop-up
    // and a team change that was started but not finished.
    setActive(hud.OptionsPanel, false);
    hud.OpenScoreboardPopUp(false, nullptr);
    if (kx_PlayerSelector* selector = kx_PlayerSelector::Instance())
        selector->isChangeOfTeam = false;
    hud.menuState = RoomMenuState::Hidde;
}

// Does by button what kx_RoomMenu::TogglePause does by key when the menu is open: cursor locked,
// menu closed, crosshair shown, pause event false. A step added to one belongs in the other too.
void kx_RoomMenuHud::Resume() {
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    ShowMenu(false);
    kx_GameManager::ShowCrosshair(true);
    Hud().OpenScoreboardPopUp(false, nullptr);
    kx_EventHandler::DispatchGamePauseEvent(false);
}

// Used by the scoreboard key without the rest of the menu, so the top and bottom bars are not
// touched. Hiding it puts the state back to Hidde.
void kx_RoomMenuHud::ShowScoreboard(bool active) {
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance())
        board->SetActive(active, false);
    Hud().menuState = active ? RoomMenuState::Scoreboard : RoomMenuState::Hidde;
}

void kx_RoomMenuHud::ActiveScoreboard() {
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance()) board->SetActive(true, false);
    setActive(Hud().OptionsPanel, false);
    Hud().menuState = RoomMenuState::Scoreboard;
}

// The counterpart of ActiveScoreboard: the two tabs share the space, so each hides the other and
// records itself in menuState.
void kx_RoomMenuHud::ActiveOptions() {
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance())
        board->SetActive(false, false);
    setActive(Hud().OptionsPanel, true);
    Hud().menuState = RoomMenuState::Options;
}

void kx_RoomMenuHud::JoinTeam(Team team) {
    kx_UIReferences& hud = Hud();
    // The join itself runs first; what follows only clears the menu, scoreboard and spectator
    // controls out of the way.
    if (kx_RoomMenu* menu = kx_RoomMenu::Instance()) menu->JoinTeam(team);
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance())
        board->SetActive(false, false);
    setActive(hud.BottomMenu, false);
    hud.inTeam = true;
    hud.menuState = RoomMenuState::Hidde;
    setActive(hud.AutoTeamUI, false);
    if (kx_SpectatorMode* spectator = kx_SpectatorMode::Instance()) spectator->SetActive(false);
    setActive(hud.SpectatorButton, false);
    setActive(hud.TopMenu, false);
    // Joined() is read after the join above, so the count reflects the state that join left
    // behind.
    if (kx_GameManager::Joined()) ++hud.ChangeTeamTimes;
    // Passes true, so the button can be offered here even in an automatic-team room; the next
    // ShowMenu passes false and applies that condition again.
    setActive(hud.ChangeTeamButton, CanOfferChangeTeam(true));
}

void kx_RoomMenuHud::ActiveChangeTeam() {
    // Tells the selector that the coming join is a change of team. ShowMenu(false) clears the flag
    // if the player backs out.
    if (kx_PlayerSelector* selector = kx_PlayerSelector::Instance())
        selector->isChangeOfTeam = true;
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance()) board->SetActive(false, true);
    // Hidden once pressed, so the same change cannot be started twice; ShowMenu or JoinTeam
    // decides when it returns.
    setActive(Hud().ChangeTeamButton, false);
    setActive(Hud().TopMenu, true);
}

// Called with true to put up the notice and with false to finish. Finishing sets the same playing
// layout as JoinTeam, but does not call kx_RoomMenu::JoinTeam or add to ChangeTeamTimes.
void kx_RoomMenuHud::AutoTeam(bool show) {
    kx_UIReferences& hud = Hud();
    setActive(hud.AutoTeamUI, show);
    net::Client* c = client();
    if (show) {
        if (c && c->offlineMode())
            if (auto* t = hud.AutoTeamText.get()) t->setText(kx_GameTexts::StartingOfflineRoom);
        return;
    }
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance())
        board->SetActive(false, false);
    setActive(hud.BottomMenu, false);
    if (kx_SpectatorMode* spectator = kx_SpectatorMode::Instance()) spectator->SetActive(false);
    setActive(hud.SpectatorButton, false);
    hud.inTeam = true;
    hud.menuState = RoomMenuState::Hidde;
}

void kx_RoomMenuHud::Suicide() {
    if (kx_GameManager* manager = kx_GameManager::Instance())
        if (IMatchPlayer* player = manager->LocalPlayerReferences()) player->Suicide(true);
    ShowMenu(false);
}

void kx_RoomMenuHud::LeftRoom(bool quit) {
    // The first call only frees the cursor, so the dialog can be clicked, and asks. Confirming
    // calls this method again with true, through a handle in case the HUD is gone by then.
    if (!quit) {
        engine::Cursor::setLockState(engine::CursorLockMode::None);
        engine::Handle<kx_RoomMenuHud> self(this);
        Hud().ShowConfirmation(kx_GameTexts::QuitGameConfirmation, [self] {
            if (kx_RoomMenuHud* h = self.get()) h->LeftRoom(true);
        });
        return;
    }
    // Statistics are saved before the room is given up. The return to the main menu is not done
    // here: kx_RoomMenu::OnLeftRoom handles it when the room reports the exit.
    match::MatchStats::Current().SaveOnce();
    Hud().FadeBlackScreen(1.0f, 1.0f);
    if (net::Client* c = client(); c && (c->inRoom() || c->offlineMode())) c->leaveRoom(true);
}

void kx_RoomMenuHud::SpectatorMode(bool active) {
    if (kx_SpectatorMode* spectator = kx_SpectatorMode::Instance())
        spectator->SetSpectatorMode(active);
    // The scoreboard is the inverse of spectating: entering the mode hides it, leaving the mode
    // brings it back.
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance())
        board->SetActive(!active, false);
}

void kx_RoomMenuHud::SetUpJoinButtons(bool forced) {
    kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance();
    if (!board) return;
    // Without force, the buttons appear only for a player with no team in a room where teams are
    // picked by hand; every other case switches them off.
    if (forced || (!Hud().inTeam && !autoTeamRoom()))
        board->SetActiveByTeamMode(true);
    else
        board->SetActiveJoinButtons(false);
}

// [SECTION] notices

void kx_RoomMenuHud::OnKillCam(bool active, const std::string& killer, int gunID) {
    kx_UIReferences& hud = Hud();
    setActive(hud.KillCamUI, active);
    if (!active) {
        // -1 means no countdown. Opening the notice sets 0, and OnUpdate then raises it towards 1.
        respawnProgress_ = -1;
        return;
    }
    if (auto* t = hud.KillCamKillerText.get()) t->setText(PeerName(killer));
    const kx_GameData* data = kx_GameData::Instance();
    // An index outside the weapon list leaves the weapon name and icon as they were; the killer's
    // name and the countdown still appear.
    if (data && gunID >= 0 && gunID < static_cast<int>(data->AllWeapons.size())) {
        const kx_GunInfo& gun = data->AllWeapons[static_cast<std::size_t>(gunID)];
        if (auto* t = hud.KillCamWeaponText.get()) t->setText(gun.Name);
        if (auto* i = hud.KillCamWeaponIcon.get()) i->sprite = gun.GunIcon;
    }
    respawnProgress_ = 0;
}

void kx_RoomMenuHud::OnSpawnCount(int count) {
    kx_UIReferences& hud = Hud();
    // A count of 0 hides the notice and leaves its text alone.
    setActive(hud.SpawnProtectionText, count > 0);
    if (auto* t = hud.SpawnProtectionText.get(); t && count > 0)
        t->setText(engine::Format("SPAWN PROTECTION DISABLE IN: <b>{0}</b>", count));
}

void kx_RoomMenuHud::OnUpdate() {
    if (respawnProgress_ < 0 || respawnProgress_ >= 1) return;
    const kx_GameData* data = kx_GameData::Instance();
    const float respawn = data ? data->PlayerRespawnTime : 5.0f;
    // Progress is a fraction of the respawn time, so with 5 s a frame of 0.1 s adds 0.02. At 0.5
    // there are 2.5 s left and the text shows 2. The cap at 1 makes the last update show 0, after
    // which the test at the top ends the countdown.
    respawnProgress_ = std::min(1.0f, respawnProgress_ + engine::Time::deltaTime() / respawn);
    if (auto* t = Hud().RespawnText.get())
        t->setText(engine::Format(kx_GameTexts::RespawnIn,
                                  static_cast<int>(std::floor(respawn * (1 - respawnProgress_)))));
}

// [SECTION] rounds

void kx_RoomMenuHud::onRoundEnd() {
    if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance())
        board->SetActiveByTeamMode(false);
    // This object's running coroutines are stopped before the black screen is cleared, so none of
    // them carries on into the next round.
    StopAllCoroutines();
    Hud().SetBlackScreen(0);
}

void kx_RoomMenuHud::ResetRound() {
    kx_UIReferences& hud = Hud();
    if (kx_RoundFinishUI* panel = kx_RoundFinishUI::Instance()) panel->Hide();
    // Has to be cleared before SetUpJoinButtons(false) below, which would otherwise see a player
    // in a team and switch the buttons off.
    hud.inTeam = false;
    hud.FadeBlackScreen(0, 1.0f);
    setUp();
    ShowMenu(true);
    // In an automatic-team room nobody picks a side, so the join buttons are not brought back.
    if (!autoTeamRoom()) {
        if (kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance()) board->ResetJoinButtons();
        SetUpJoinButtons(false);
    }
}

// [SECTION] ping kick

bool kx_RoomMenuHud::pingKickPending() const { return Hud().startKickingByPing; }

void kx_RoomMenuHud::CheckPing() {
    kx_UIReferences& hud = Hud();
    net::Client* c = client();
    const int ping = c ? c->ping() : 0;
    // The limit itself counts as too high: with 150, a ping of 149 clears the warning and 150
    // raises it. Without a client the ping is taken as 0.
    if (ping < hud.MaxRoomPing) {
        setActive(hud.PingWarningText, false);
        if (hud.startKickingByPing) {
            // One good reading calls off the pending kick. The name must match the one given to
            // Invoke below, as that is how the timer is found.
            CancelInvoke("StartPingKick");
            hud.startKickingByPing = false;
        }
        return;
    }
    setActive(hud.PingWarningText, true);
    if (auto* t = hud.PingWarningText.get()) t->setText(engine::Format("HIGH PING: {0} ms", ping));
    // Later high readings update the warning but do not restart the timer, so the kick is counted
    // from the first of them.
    if (!hud.startKickingByPing) {
        Invoke(
            "StartPingKick", [this] { startPingKick(); }, kPingKickAfter);
        hud.startKickingByPing = true;
    }
}

void kx_RoomMenuHud::startPingKick() {
    match::MatchProbe::Current().Record(match::ProbeKind::Left, {}, "high-ping kick");
    // The network facade is told of the kick while the client is still in the room; leaving comes
    // after.
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance()) facade->OnPingKick();
    if (net::Client* c = client(); c && c->inRoom()) c->leaveRoom();
}
