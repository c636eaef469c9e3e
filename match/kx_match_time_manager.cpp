// The match clock: the master writes the round's start ("RoomTime") and the clock state
// ("rTs"); every client counts down from them on the service's server clock.
#include "match/kx_match_time_manager.h"

#include <algorithm>
#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/clock_text.h"
#include "match/kx_game_finish.h"
#include "match/kx_game_manager.h"
#include "match/kx_room_menu.h"
#include "match/kx_room_menu_hud.h"
#include "match/kx_room_settings.h"
#include "match/kx_round_finish_ui.h"
#include "match/match_hud.h"
#include "match/match_probe.h"
#include "match/match_stats.h"
#include "match/match_view_ids.h"
#include "match/room_props.h"
#include "match/sender_check.h"
#include "platform/engine/camera.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/text.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

namespace {

// Runs the round clock without sending the time each second: each client works out the remaining
// time per frame from a start reference and a length that the room's properties supply. Start
// sends the master to Init and the others to RemoteInit, which runs again whenever the master
// writes a new reference. While Initialized is set and nothing holds the clock, UpdateTime counts
// down to FinishRound; FinalCountdown then ticks to FinishGame, which shows the match summary or
// opens the next round. Values from the room are taken from the master alone, and
// m_serverTimeReference must come from the same clock as serverNow.
constexpr float kStaleWindow = 7.0f;  // seconds after the scene loads
constexpr int kRoomCloseAt = 30;      // seconds left when the room stops taking players

net::Client* client() { return kx_NexoNetwork::NexoClient(); }
bool isMaster() {
    net::Client* c = client();
    return c && c->isMasterClient();
}
bool connected() {
    net::Client* c = client();
    return c && (c->inRoom() || c->offlineMode());
}
int countDownTime() {
    kx_GameData* d = kx_GameData::Instance();
    return d ? d->CountDownTime : 7;
}
bool useCountDown() {
    kx_GameData* d = kx_GameData::Instance();
    return d && d->useCountDownOnStart;
}
// Guards the cast from a room property to RoomTimeState: a number from 0 up to
// StartedAfterCountdown passes, and a negative or larger one is refused.
bool validTimeState(int v) {
    return v >= 0 && v <= static_cast<int>(RoomTimeState::StartedAfterCountdown);
}
}  // namespace

net::NetworkView* kx_MatchTimeManager::view() const {
    return gameObject().GetComponent<net::NetworkView>();
}

// [SECTION] life cycle

void kx_MatchTimeManager::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    sceneStart_ = engine::Time::timeAsDouble();
    clockText_ = &match::SpotText(world(), match::HudSpot::Time, "Clock");
    net::NetworkView* v = view();
    if (!v) v = &gameObject().AddComponent<net::NetworkView>();
    // A view that already has an id keeps it. The id must be in place for the RPCs registered next
    // to find this object on the other clients.
    if (v->viewID() == 0) v->SetSceneViewID(match::kMatchTimeManagerViewId);
    // Must follow the lines that find or add the view, because registerRpcs uses view() without a
    // null check.
    registerRpcs();
    if (auto* service = net::NetworkService::Current()) {
        service->addListener(this);
        // The service is remembered so that OnDestroy unregisters from the one joined here,
        // whatever Current() returns by then.
        listeningTo_ = service;
    }
    if (const kx_RoomSettings* settings = kx_RoomSettings::Instance())
        roundStyle = settings->CurrentRoomInfo.roundStyle;
    // A room without a usable length plays the mode's first time option.
    net::Client* c = client();
    // This length is a fallback. Later reads of TimeRoomKey use value_or(RoundDuration), so it
    // stays in force as long as the room gives no number of its own.
    if (const GameModeSettings* mode =
            kx_Extensions::GetModeInfo(kx_Extensions::GetGameMode(c ? c->room() : nullptr));
        mode && !mode->timeLimits.empty())
        RoundDuration = mode->timeLimits.front();
}

void kx_MatchTimeManager::Start() {
    // Without a room or offline mode Initialized stays false, and UpdateTime returns at once on
    // each frame.
    if (!connected()) return;
    if (isMaster())
        Init();
    else
        RemoteInit();
}

void kx_MatchTimeManager::OnDestroy() {
    kx_Behaviour::OnDestroy();
    if (listeningTo_) listeningTo_->removeListener(this);
    listeningTo_ = nullptr;
    ReleaseInstance(*this);
}

bool kx_MatchTimeManager::GetTimeServed() const {
    return engine::Time::timeAsDouble() - sceneStart_ > kStaleWindow;
}

// Online this is the service's clock, shared by the room; offline or outside a room it is the
// local game clock. A reference taken from one must not be compared with a time from the other.
double kx_MatchTimeManager::serverNow() const {
    net::Client* c = client();
    if (c && c->inRoom() && !c->offlineMode()) return c->serverTimeMs() / 1000.0;
    return engine::Time::timeAsDouble();
}

std::optional<double> kx_MatchTimeManager::roomTime() const {
    // The test is whether a value is held, not whether it is nonzero, so an accepted time of 0.0
    // still wins over the room's property.
    return acceptedRoomTime_ ? acceptedRoomTime_ : match::RoomNumber(StartTimeKey);
}

std::optional<int> kx_MatchTimeManager::timeState() const {
    return acceptedTimeState_ ? acceptedTimeState_ : match::RoomInt(PropertiesKeys::TimeState);
}

void kx_MatchTimeManager::writeRoomTime(double seconds) {
    // Stored before the send, so roomTime() gives the new value at once on the master instead of
    // waiting for the property to come back. Outside a room this local copy is the whole effect.
    acceptedRoomTime_ = seconds;
    if (net::Client* c = client(); c && c->inRoom())
        c->setRoomProperties(
            {{std::string(StartTimeKey), net::NetValue(static_cast<float>(seconds))}});
}

// [SECTION] start

void kx_MatchTimeManager::SetTimeState(RoomTimeState state, bool sync) {
    // On a client that is not the master, sync has no effect and the state changes locally.
    if (sync && isMaster()) {
        acceptedTimeState_ = static_cast<int>(state);
        client()->setRoomProperties(
            {{std::string(PropertiesKeys::TimeState), static_cast<int>(state)}});
    }
    m_timeState = state;
    // StartedAfterCountdown does not raise the start event. A client in that state raises it when
    // RemoteInit moves it on to Started.
    if (state == RoomTimeState::Started) kx_EventHandler::CallOnMatchStart();
}

// Has three outcomes: a waiting match shows its text and leaves the clock off, a match without a
// countdown starts now, and one with a countdown is left to the master, whose RPCs carry the
// others along.
void kx_MatchTimeManager::Init() {
    kx_GameManager* manager = kx_GameManager::Instance();
    if (manager && manager->GameMatchState == MatchState::Waiting && !m_overrideTimeManagment) {
        manager->ShowWaitingText(manager->WaitingPlayersText());
        // Initialized is still false here. The clock begins later, through InitAfterWait, its RPC
        // and StartTime.
        return;
    }
    if (!useCountDown()) {
        // The state goes out before the time because the other clients run RemoteInit on a change
        // of the time, and it must find Started by then.
        SetTimeState(RoomTimeState::Started, true);
        RoundDuration = match::RoomInt(PropertiesKeys::TimeRoomKey).value_or(RoundDuration);
        if (isMaster()) {
            m_serverTimeReference = serverNow();
            writeRoomTime(m_serverTimeReference);
        } else if (auto t = roomTime()) {
            m_serverTimeReference = *t;
        }
        if (manager) manager->SetGameState(MatchState::Playing);
        Initialized = true;
        return;
    }
    if (isMaster()) StartCountDown();
}

// Runs from Start and again for each new reference from the master, so returning early is fine
// when the state is absent or not yet Started: a later write brings it back here.
void kx_MatchTimeManager::RemoteInit() {
    // This client has already counted down to zero and is playing. It needs just the master's
    // written reference in place of its own estimate, and the start event, so the state property
    // is not consulted.
    if (m_timeState == RoomTimeState::StartedAfterCountdown) {
        SetTimeState(RoomTimeState::Started, false);
        GetTime(false);
        return;
    }
    std::optional<int> state = timeState();
    if (!state) return;
    if (!validTimeState(*state)) {
        engine::Log::Warning("Room property \"rTs\" holds " + std::to_string(*state) +
                             ", not a clock state; ignored");
        return;
    }
    m_timeState = static_cast<RoomTimeState>(*state);
    if (m_timeState != RoomTimeState::Started) return;
    RoundDuration = match::RoomInt(PropertiesKeys::TimeRoomKey).value_or(RoundDuration);
    if (auto t = roomTime()) m_serverTimeReference = *t;
    Initialized = true;
    kx_EventHandler::CallOnMatchStart();
}

void kx_MatchTimeManager::InitAfterWait() {
    // The reference now; the match plays once the clock starts after the wait, so the
    // state goes Starting -> Playing as the match's states run.
    takeReference(true);
    // The 3 is the wait in seconds before StartTime runs on each receiver.
    view()->RPC("RpcStartTime", net::RpcTarget::AllBuffered, 3);
}

// The master without `reset` reloads the length and leaves its reference alone. Other clients
// ignore `reset` and reread the room's time, keeping their present reference if there is none.
void kx_MatchTimeManager::takeReference(bool reset) {
    RoundDuration = match::RoomInt(PropertiesKeys::TimeRoomKey).value_or(RoundDuration);
    if (!isMaster()) {
        if (auto t = roomTime()) m_serverTimeReference = *t;
    } else if (reset) {
        m_serverTimeReference = serverNow();
        writeRoomTime(m_serverTimeReference);
    }
}

void kx_MatchTimeManager::GetTime(bool ResetReference) {
    takeReference(ResetReference);
    // Playing is set here for the first start only. Later rounds find Initialized true, and
    // FinishGame sets the state itself.
    if (!Initialized) {
        if (kx_GameManager* manager = kx_GameManager::Instance())
            manager->SetGameState(MatchState::Playing);
        Initialized = true;
    }
}

void kx_MatchTimeManager::StartTime() {
    // With a countdown, a client that is not the master starts nothing here; it follows the
    // master's RpcCountDown messages.
    if (!useCountDown())
        GetTime(false);
    else if (isMaster())
        StartCountDown();
    Pause = false;
    kx_GameManager* manager = kx_GameManager::Instance();
    if (!manager) return;
    manager->HideWaitingText();
    manager->SpawnPlayer(kx_Extensions::GetPlayerTeam(kx_NexoNetwork::LocalPlayer()));
}

void kx_MatchTimeManager::onRpcStartTime(int wait, const net::MessageInfo& info) {
    if (!match::AcceptFromMaster(info, "\"RpcStartTime\"")) return;
    // A player who has not joined a team ignores the start, so StartTime does not later try to
    // spawn them.
    if (kx_Extensions::GetPlayerTeam(kx_NexoNetwork::LocalPlayer()) == Team::None) return;
    SetTimeState(RoomTimeState::Started, isMaster());
    if (kx_GameManager* manager = kx_GameManager::Instance())
        manager->ShowWaitingText(std::string(kx_GameTexts::StartingMatch));
    // The wait comes from a message, so it is held to 0 to 30 seconds: 3 stays 3, 90 becomes 30
    // and -5 becomes 0.
    Invoke(
        "StartTime", [this] { StartTime(); }, static_cast<float>(std::clamp(wait, 0, 30)));
}

// [SECTION] countdown

void kx_MatchTimeManager::StartCountDown() {
    countDown = countDownTime();
    SetTimeState(RoomTimeState::Countdown, true);
    // A countdown may already be ticking when this is called again; without the cancel two timers
    // would both lower countDown.
    CancelInvoke("SetCountDown");
    InvokeRepeating(
        "SetCountDown", [this] { SetCountDown(); }, 1.0f, 1.0f);
}

// Lowers first and sends after. From 7 the first message, one second in, carries 6, and the
// seventh carries 0, which starts the round.
void kx_MatchTimeManager::SetCountDown() {
    --countDown;
    if (countDown < 1) CancelInvoke("SetCountDown");
    // The message goes to the master too, so the round starts on all of them through
    // onRpcCountDown and not here.
    view()->RPC("RpcCountDown", net::RpcTarget::All, countDown);
}

void kx_MatchTimeManager::onRpcCountDown(int count, const net::MessageInfo& info) {
    if (!match::AcceptFromMaster(info, "\"RpcCountDown\"")) return;
    // The master uses its own counter, which is the authority, rather than the number in the
    // message.
    if (isMaster()) count = countDown;
    showCountdown(count);
    if (count >= 1) {
        m_timeState = RoomTimeState::Countdown;
        return;
    }
    RoundDuration = match::RoomInt(PropertiesKeys::TimeRoomKey).value_or(RoundDuration);
    // A first estimate of the start. On other clients GetTime replaces it if the room already has
    // a time, and the master's property corrects it when it arrives.
    m_serverTimeReference = serverNow();
    if (!isMaster()) {
        // Set before the master's time arrives, so that RemoteInit takes its short path when it
        // does.
        m_timeState = RoomTimeState::StartedAfterCountdown;
        GetTime(false);
    } else {
        CancelInvoke("SetCountDown");
        // Time before state works here, unlike in Init: clients that followed the countdown are in
        // StartedAfterCountdown, and RemoteInit then does not read the state property.
        writeRoomTime(m_serverTimeReference);
        SetTimeState(RoomTimeState::Started, true);
    }
    // True just for the master's first start, since GetTime has already set both on the other
    // clients.
    if (!Initialized)
        if (kx_GameManager* manager = kx_GameManager::Instance())
            manager->SetGameState(MatchState::Playing);
    Initialized = true;
    Pause = false;
}

void kx_MatchTimeManager::showCountdown(int count) {
    // Zero or less clears the text and stores -1, so the last number does not stay on screen once
    // the round runs.
    countdownShown_ = count >= 1 ? count : -1;
    match::ShowSpotText(world(), match::HudSpot::Misc, "Countdown",
                        count >= 1 ? std::to_string(count) : std::string());
}

// [SECTION] running clock

void kx_MatchTimeManager::OnUpdate() { UpdateTime(); }

void kx_MatchTimeManager::UpdateTime() {
    if (!Initialized || Pause || isFinish || m_overrideTimeManagment || awaitingReference_) return;
    // Server time wraps: measure the elapsed time as a wrapped difference of milliseconds.
    const auto nowMs = static_cast<std::uint32_t>(std::llround(serverNow() * 1000.0));
    const auto refMs = static_cast<std::uint32_t>(std::llround(m_serverTimeReference * 1000.0));
    const double elapsed = net::serverTimeDiff(nowMs, refMs) / 1000.0;
    const double remaining = RoundDuration - elapsed;
    if (remaining > 0.0001) {
        CurrentTime = static_cast<float>(remaining);
        // With a length of 300 this is reached once 270 seconds have passed. The flag keeps the
        // request from being sent again on each later frame.
        if (remaining <= kRoomCloseAt && !roomClose) {
            roomClose = true;
            if (isMaster()) client()->setRoomOpen(false);
        }
        showTime();
        return;
    }
    // A round that seems over within seven seconds of loading is not ended. With a length of 300
    // and a reference 400 seconds old, remaining is -100; the master then writes a new reference
    // and the count returns to 300.
    if (!GetTimeServed()) {
        Refresh();  // a reference left over from before this scene
        return;
    }
    CurrentTime = 0;
    FinishRound();
}

void kx_MatchTimeManager::showTime() {
    // Zero is not drawn, so the text last shown stays while the round finishes.
    if (CurrentTime == 0 || m_overrideTimeManagment) return;
    // Whole seconds are compared, rounded down: 125.9 and 125.1 both give 125, so the text is
    // built once for the two.
    const auto whole = static_cast<long long>(std::floor(CurrentTime));
    if (whole == shownSeconds_) return;  // the text changes once a second
    shownSeconds_ = whole;
    timeText_ = match::ClockText(CurrentTime);
    if (auto* text = clockText_.get()) text->setText(timeText_);
    match::MatchProbe& probe = match::MatchProbe::Current();
    if (probe.recordsDisplays) probe.Record(match::ProbeKind::Clock, {}, timeText_);
}

// The master begins a new count from now and publishes it; the others can only reread the room's
// time.
void kx_MatchTimeManager::Refresh() {
    if (isMaster()) {
        m_serverTimeReference = serverNow();
        writeRoomTime(m_serverTimeReference);
    } else if (auto t = roomTime()) {
        m_serverTimeReference = *t;
    }
}

void kx_MatchTimeManager::RestartTime() {
    RoundDuration = match::RoomInt(PropertiesKeys::TimeRoomKey).value_or(RoundDuration);
    Refresh();
}

// [SECTION] round end and rounds

void kx_MatchTimeManager::FinishRound() {
    if (!connected() || m_overrideTimeManagment) return;
    kx_EventHandler::DispatchRoundEndEvent();
    if (isFinish) return;
    isFinish = true;
    // Kept so that a new round's reference can be told from this one, both in FinishGame and when
    // the property changes.
    finishedReference_ = m_serverTimeReference;
    if (kx_RoomMenu* menu = kx_RoomMenu::Instance()) menu->isFinish = true;
    const bool gameOver = roundStyle == RoundStyle::OneMacht;
    match::MatchProbe::Current().Record(match::ProbeKind::RoundEnd, {}, {}, gameOver ? 1 : 0);
    kx_GameManager* manager = kx_GameManager::Instance();
    if (manager) manager->OnGameTimeFinish(gameOver);
    // The data is collected now, but the summary is shown by FinishGame after the countdown.
    if (gameOver)
        if (kx_GameFinish* summary = kx_GameFinish::Instance()) summary->CollectData();
    if (kx_RoundFinishUI* panel = kx_RoundFinishUI::Instance()) panel->SetCountDown(m_countdown);
    CancelInvoke("FinalCountdown");
    InvokeRepeating(
        "FinalCountdown", [this] { FinalCountdown(); }, 1.0f, 1.0f);
    kx_GameManager::ShowCrosshair(false);
    if (manager && isMaster()) manager->SetGameState(MatchState::Finishing);
}

// Ticks once a second from 10: nine calls show 9 to 1, and the tenth shows 0 and calls FinishGame.
void kx_MatchTimeManager::FinalCountdown() {
    --m_countdown;
    if (kx_RoundFinishUI* panel = kx_RoundFinishUI::Instance()) panel->SetCountDown(m_countdown);
    if (m_countdown >= 1) return;
    CancelInvoke("FinalCountdown");
    m_countdown = 10;
    FinishGame();
}

void kx_MatchTimeManager::FinishGame() {
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    if (roundStyle == RoundStyle::OneMacht) {
        if (kx_GameFinish* summary = kx_GameFinish::Instance()) summary->Show();
        // isFinish stays true on this path, which keeps UpdateTime from running after the match
        // has ended.
        return;
    }
    match::MatchStats& stats = match::MatchStats::Current();
    stats.SaveOnce();
    stats.NewRound();
    // Gives the master a fresh reference. Another client may still read the old one here, which
    // the awaitingReference_ test below detects.
    GetTime(true);
    kx_GameManager* manager = kx_GameManager::Instance();
    // The new round's clock starts now: the match is playing again.
    if (manager && isMaster()) manager->SetGameState(MatchState::Playing);
    // Until the master's new reference arrives, the old one would end the round at once.
    awaitingReference_ = !isMaster() && m_serverTimeReference == finishedReference_;
    if (kx_RoomSettings* settings = kx_RoomSettings::Instance()) settings->ResetRoom();
    // Lets UpdateTime run again. Before this, awaitingReference_ must already be decided, or a
    // client with the old reference could finish the new round too.
    isFinish = false;
    if (manager) {
        manager->GameFinish = false;
        manager->DestroyPlayer(true);
    }
    if (kx_RoomMenu* menu = kx_RoomMenu::Instance()) menu->isFinish = menu->isPlaying = false;
    m_countdown = 10;
    // Undoes the closing done near the end of the round, so players can join again.
    if (isMaster()) {
        client()->setRoomOpen(true);
        client()->setRoomVisible(true);
    }
    if (kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance()) {
        hud->OnKillCam(false, {}, 0);
        hud->ResetRound();
    }
    if (kx_RoomSettings* settings = kx_RoomSettings::Instance();
        settings && settings->AutoTeamSelection())
        settings->SelectTeamAutomatically();
}

// Restarts the clock and spawns the player but, unlike FinishGame, leaves MatchStats and the room
// settings untouched. With a countdown the clients other than the master wait for its RPCs.
void kx_MatchTimeManager::StartNewRoundAndKeepData() {
    if (!useCountDown()) {
        GetTime(true);
        Pause = false;
    } else if (isMaster()) {
        StartCountDown();
    }
    isFinish = false;
    if (kx_RoomMenu* menu = kx_RoomMenu::Instance()) menu->isFinish = menu->isPlaying = false;
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    if (kx_GameManager* manager = kx_GameManager::Instance())
        manager->SpawnPlayer(kx_Extensions::GetPlayerTeam(kx_NexoNetwork::LocalPlayer()));
}

// [SECTION] network

void kx_MatchTimeManager::registerRpcs() {
    net::NetworkView* v = view();
    // The names must match the strings given to RPC() in SetCountDown and InitAfterWait.
    v->RegisterRpc<int>("RpcCountDown", [this](int count, const net::MessageInfo& info) {
        onRpcCountDown(count, info);
    });
    v->RegisterRpc<int>("RpcStartTime", [this](int wait, const net::MessageInfo& info) {
        onRpcStartTime(wait, info);
    });
}

void kx_MatchTimeManager::onRoomPropertiesUpdate(const net::NetTable& changed,
                                                 const net::MessageInfo& info) {
    const net::NetValue* time = net::find(changed, StartTimeKey);
    const net::NetValue* state = net::find(changed, PropertiesKeys::TimeState);
    if (!time && !state) return;
    // Only the master writes the clock; another writer's values are not taken.
    if (!match::SentByMaster(info)) {
        match::WarnRefused("a change of the match clock", info,
                           "only the master client may write it");
        return;
    }
    // The state is stored before the time is handled, so RemoteInit sees both when they come in
    // one change.
    if (state)
        if (auto s = match::TableInt(changed, PropertiesKeys::TimeState)) acceptedTimeState_ = *s;
    if (time) {
        if (auto t = match::TableNumber(changed, StartTimeKey)) acceptedRoomTime_ = *t;
        if (!isMaster()) {
            // Getting the finished round's reference again does not release the clock; a different
            // value does.
            if (acceptedRoomTime_ && *acceptedRoomTime_ != finishedReference_)
                awaitingReference_ = false;
            RemoteInit();
        }
    }
}

// The old master's timer is gone with it, so the new master starts the countdown over at its full
// length. Its own countDown was not kept in step with the numbers shown.
void kx_MatchTimeManager::onMasterClientSwitched(const net::Player& newMaster) {
    net::Client* c = client();
    if (m_timeState == RoomTimeState::Countdown && c && newMaster.actorNumber == c->localActor())
        StartCountDown();
}
