// The waiting room's logic: entering, teams, readiness, the late joiners' ready list, the
// start and the move to the map, leaving.
//
// Events come through the network facade with the server's stamp: a ready toggle counts
// for its sender whatever "playerID" says, and a ready list counts only when the current
// master client sent it.
#include "lobby/kx_waiting_room.h"

#include <algorithm>
#include <charconv>

#include "account/kx_data_base.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "lobby/kx_lobby_ui.h"
#include "lobby/kx_waiting_room_pro.h"
#include "lobby/kx_waiting_room_ui.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/net/views/network_service.h"

namespace {

// A missing key and a value of another type both give nullopt. Callers decide what that means:
// waitingStateOf() takes it as 0, onReadyEvent() drops the event.
std::optional<int> intIn(const net::NetTable& table, std::string_view key) {
    const net::NetValue* v = net::find(table, key);
    if (!v || !(v->is<std::int32_t>() || v->is<std::int64_t>() || v->is<std::uint8_t>()))
        return std::nullopt;
    return v->asInt();
}

// "1,4,7" as actor numbers; nullopt when any part is not a whole number.
std::optional<std::vector<int>> parseActors(std::string_view text) {
    std::vector<int> out;
    // Empty text is a valid list: it is what the master sends when nobody is ready.
    if (text.empty()) return out;
    std::size_t start = 0;
    // The test is <= so that a trailing comma is caught: "1,4," leaves start at 4, equal to the
    // size, and the empty last part is refused. For "1,4,7" the last part sets start to 6, past
    // the size of 5, and the loop ends.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view part = text.substr(start, comma - start);
        int value = 0;
        auto [end, err] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The end check refuses a part such as "4x", which from_chars alone would read as 4. One
        // bad part refuses the whole list.
        if (part.empty() || err != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        out.push_back(value);
        start = comma + 1;
    }
    return out;
}

// In these modes every player belongs to Team::All, so no sides are balanced.
bool oneTeam(GameMode mode) { return mode == GameMode::FFA || mode == GameMode::GR; }

WaitingState waitingStateOf(const net::Room& room) {
    // Only a whole number 1 means Started; a missing property or any other value counts as
    // Waiting.
    return intIn(room.customProperties, PropertiesKeys::WaitingState).value_or(0) == 1
               ? WaitingState::Started
               : WaitingState::Waiting;
}

std::string sceneOf(const net::Room& room) {
    const net::NetValue* v = net::find(room.customProperties, PropertiesKeys::SceneNameKey);
    return v ? v->asString() : std::string();
}

}  // namespace

net::RaiseEventOptions kx_WaitingRoom::EventsAll() { return kx_NexoNetwork::EventsAll(); }

// [SECTION] life cycle
void kx_WaitingRoom::Awake() { ClaimInstance(*this); }

void kx_WaitingRoom::OnEnable() { listening_.start(*this); }

void kx_WaitingRoom::OnDisable() {
    // Goes before listening_.stop(), and is harmless when repeated: OnDestroy() calls OnDisable()
    // again, and the flag in listenToEvents() makes the second pass return early.
    listenToEvents(false);
    listening_.stop();
}

// The handlers are registered while the client is in a room: the facade exists by then,
// and a late joiner's ready list, sent right after its join, finds them in place.
void kx_WaitingRoom::listenToEvents(bool on) {
    if (on == listeningToEvents_) return;
    kx_NexoNetwork* facade = kx_NexoNetwork::Instance();
    // The flag stays as it was when there is no facade, so a later call tries again.
    if (!facade) return;
    using Callback = kx_NexoNetwork::EventCallback;
    // Bound afresh on each call, so removal depends on a callback for the same method and object
    // comparing equal to the one added.
    const Callback ready = Callback::Bind<&kx_WaitingRoom::onReadyEvent>(this);
    const Callback sync = Callback::Bind<&kx_WaitingRoom::onInitialSync>(this);
    if (on) {
        facade->AddCallback(PropertiesKeys::WaitingPlayerReadyEvent, ready);
        facade->AddCallback(PropertiesKeys::WaitingInitialSyncEvent, sync);
    } else {
        facade->RemoveCallback(ready);
        facade->RemoveCallback(sync);
    }
    listeningToEvents_ = on;
}

void kx_WaitingRoom::OnDestroy() {
    OnDisable();
    ReleaseInstance(*this);
}

bool kx_WaitingRoom::active() const {
    const kx_GameData* data = kx_GameData::Instance();
    // The network callbacks ask this before doing waiting-room work, since the lobby may use
    // another way of joining. Without game data the answer is no.
    return data && data->lobbyJoinMethod == LobbyJoinMethod::WaitingRoom;
}

// [SECTION] players and teams
std::vector<const net::Player*> kx_WaitingRoom::Players() const {
    // The pointers lead into the room's own player entries, so use them at once and do not keep
    // them across a co_await or a room change. Without a room the list is empty. The order is that
    // of room->players, on which AutoJoinToTeam() relies.
    std::vector<const net::Player*> out;
    if (const net::Room* room = CurrentRoom())
        for (const auto& [actor, p] : room->players)
            if (!p.isInactive) out.push_back(&p);
    return out;
}

int kx_WaitingRoom::CountInTeam(Team team, int exceptActor) const {
    int n = 0;
    for (const net::Player* p : Players())
        if (p->actorNumber != exceptActor && kx_Extensions::GetPlayerTeam(p) == team) ++n;
    return n;
}

bool kx_WaitingRoom::isReady(int actor) const {
    return std::find(readyPlayers.begin(), readyPlayers.end(), actor) != readyPlayers.end();
}

void kx_WaitingRoom::AutoJoinToTeam() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Player* me = LocalPlayer();
    if (!c || !me) return;
    const LoginUserInfo* user =
        kx_DataBase::IsUserLogged() ? kx_DataBase::LocalLoggedUser() : nullptr;
    // A player who is not logged in publishes a score of 0.
    c->setPlayerProperties({{std::string(PropertiesKeys::TotalScore), user ? user->Score : 0}});
    if (oneTeam(GetGameModeUpdated())) {
        JoinToTeam(Team::All);
        return;
    }
    // The players who hold a team count as they are; those still without one (the local
    // player among them) take the rule in actor order. Every client works this out alike,
    // so players choosing at the same moment (after a switch to a team mode) split evenly
    // instead of all taking the side that looked smaller.
    int team1 = 0, team2 = 0;
    std::vector<const net::Player*> choosing;
    for (const net::Player* player : Players()) {
        const Team t = kx_Extensions::GetPlayerTeam(player);
        // The local player always goes to the choosing list, even when holding a team, so an old
        // side of its own is not counted against it.
        if (player->actorNumber != me->actorNumber && (t == Team::Team1 || t == Team::Team2))
            ++(t == Team::Team1 ? team1 : team2);
        else
            choosing.push_back(player);
    }
    for (const net::Player* player : choosing) {
        // A tie goes to Team1. With two players in Team1, one in Team2 and actors 4 and 6
        // choosing, actor 4 gets Team2, which makes it 2 to 2, and actor 6 then gets Team1.
        const Team pick = team2 < team1 ? Team::Team2 : Team::Team1;
        ++(pick == Team::Team1 ? team1 : team2);
        // The choices of earlier actors are only simulated to keep the counts right; a client
        // writes its own team and stops there.
        if (player->actorNumber == me->actorNumber) {
            JoinToTeam(pick);
            return;
        }
    }
}

void kx_WaitingRoom::JoinToTeam(Team team) {
    if (net::Client* c = kx_NexoNetwork::NexoClient())
        c->setPlayerProperties(
            {{std::string(PropertiesKeys::TeamKey), std::string(enumName(team))}});
}

// [SECTION] readiness
void kx_WaitingRoom::SetLocalPlayerReady() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->inRoom()) return;
    // Only the local flag and the button text change here. The readyPlayers list is left to
    // onReadyEvent(), which edits it when a toggle arrives.
    isLocalReady = !isLocalReady;
    kx_NexoNetwork::SendDataOverNetwork(
        PropertiesKeys::WaitingPlayerReadyEvent,
        {{std::string(PropertiesKeys::WaitingState), isLocalReady ? 1 : 0},
         {"playerID", c->localActor()}},
        EventsAll());
    if (auto* ui = kx_WaitingRoomUI::Instance()) ui->SetReadyButtonText(isLocalReady);
}

void kx_WaitingRoom::onReadyEvent(const net::NetTable& payload, const net::MessageInfo& info) {
    const net::Room* room = CurrentRoom();
    if (!active() || !room) return;
    auto state = intIn(payload, PropertiesKeys::WaitingState);
    const int actor = info.sender;
    // A toggle without a readable state, or from an actor who is no longer in the room, changes
    // nothing.
    if (!state || !room->player(actor)) return;
    if (auto claimed = intIn(payload, "playerID"); claimed && *claimed != actor)
        engine::Log::Warning("A ready toggle of actor " + std::to_string(actor) + " named actor " +
                             std::to_string(*claimed) + "; it counts for its sender");
    // Keeps each actor in the list at most once: a repeated Ready adds nothing, and any other
    // state removes the actor if present.
    auto it = std::find(readyPlayers.begin(), readyPlayers.end(), actor);
    if (*state == static_cast<int>(WaitingPlayerState::Ready)) {
        if (it == readyPlayers.end()) readyPlayers.push_back(actor);
    } else if (it != readyPlayers.end()) {
        readyPlayers.erase(it);
    }
    if (auto* ui = kx_WaitingRoomUI::Instance()) ui->RefreshReadyMarks();
}

void kx_WaitingRoom::onInitialSync(const net::NetTable& payload, const net::MessageInfo& info) {
    const net::Room* room = CurrentRoom();
    if (!active() || !room) return;
    if (info.sender != room->masterClientId) {
        engine::Log::Warning("A ready list from actor " + std::to_string(info.sender) +
                             ", who is not the master client, is ignored");
        return;
    }
    const net::NetValue* list = net::find(payload, "playerID");
    const std::string* text = list ? list->get<std::string>() : nullptr;
    auto actors = text ? parseActors(*text) : std::nullopt;
    if (!actors) {
        engine::Log::Warning("An unreadable ready list is ignored");
        return;
    }
    // The list is replaced, not merged, and only once the text has been parsed, so an unreadable
    // one leaves the old marks standing. From "4,4,9" with actor 9 gone, only 4 is kept.
    readyPlayers.clear();
    for (int actor : *actors)
        if (room->player(actor) && !isReady(actor)) readyPlayers.push_back(actor);
    if (auto* ui = kx_WaitingRoomUI::Instance()) ui->RefreshReadyMarks();
}

// [SECTION] entering, the start and leaving
void kx_WaitingRoom::onJoinedRoom() {
    if (!active()) return;
    // Clears what an earlier room left behind before the handlers are added and enter() runs.
    // While entered_ is false, refreshAll() does nothing, so room events cannot draw a panel that
    // is not up yet.
    readyPlayers.clear();
    isLocalReady = false;
    movingToMap_ = false;
    entered_ = false;
    listenToEvents(true);
    StartCoroutine(enter());
}

engine::Routine kx_WaitingRoom::enter() {
    co_await engine::WaitUntil{[] {
        const net::Client* c = kx_NexoNetwork::NexoClient();
        return c && c->inRoom();
    }};
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->room()) co_return;
    if (!c->isMasterClient()) {
        if (waitingStateOf(*c->room()) == WaitingState::Started) {
            // A late join into a running match: straight to the map.
            c->setMessageQueueRunning(false);
            // The message queue is stopped first, so that messages of the running match are not
            // handled by the lobby scene during the load.
            engine::SceneManagement::LoadScene(sceneOf(*c->room()));
            co_return;
        }
    } else {
        // The master writes Waiting explicitly because MasterStartTheGame() names that value as
        // the one it expects to replace.
        c->setRoomProperties(
            {{std::string(PropertiesKeys::WaitingState), static_cast<int>(WaitingState::Waiting)}});
    }
    if (auto* lobbyUi = kx_LobbyUI::Instance()) lobbyUi->HideAllWindows();
    AutoJoinToTeam();
    co_await engine::WaitForSeconds{0.5f};
    // The room may have been left during the half second, so the client is fetched and tested
    // again instead of trusting the pointer from before the wait.
    if (!(c = kx_NexoNetwork::NexoClient()) || !c->inRoom()) co_return;
    // Has to precede refreshAll(), which returns at once while this is false.
    entered_ = true;
    if (auto* ui = kx_WaitingRoomUI::Instance()) {
        ui->Show(true);
        ui->SetReadyButtonText(isLocalReady);
    }
    refreshAll();
    if (auto* lobbyUi = kx_LobbyUI::Instance()) lobbyUi->FadeCover(false, 0.4f);
}

void kx_WaitingRoom::MasterStartTheGame() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->isMasterClient()) return;
    const std::string key(PropertiesKeys::WaitingState);
    // The expected value ties the start to a room that is still Waiting, so a second press does
    // not start it again. Nothing moves here: onRoomPropertiesUpdate() begins the move when the
    // changed state arrives.
    const net::NetTable expected{{key, static_cast<int>(WaitingState::Waiting)}};
    c->setRoomProperties({{key, static_cast<int>(WaitingState::Started)}}, &expected);
}

engine::Routine kx_WaitingRoom::moveToMap() {
    auto* ui = kx_WaitingRoomUI::Instance();
    if (ui && ui->LoadingMapUI) ui->LoadingMapUI->SetActive(true);
    co_await engine::WaitForSeconds{MapMoveDelay};
    if (auto* lobbyUi = kx_LobbyUI::Instance()) lobbyUi->FadeCover(true, 0.3f);
    // As long as the fade above, so the screen is covered before the scene is replaced. The load
    // thus comes MapMoveDelay plus 0.3 seconds after the start.
    co_await engine::WaitForSeconds{0.3f};
    net::Client* c = kx_NexoNetwork::NexoClient();
    // The player can leave during the two waits; there is then no map to load.
    if (!c || !c->room()) co_return;
    const std::string scene = sceneOf(*c->room());
    if (!engine::SceneManagement::LoadScene(scene)) {
        engine::Log::Error("The room's map '" + scene + "' cannot be loaded");
        // onRoomPropertiesUpdate() stopped the queue before starting this coroutine. It has to run
        // again here, or the messages that follow the leave would be held back.
        c->setMessageQueueRunning(true);
        c->leaveRoom();
    }
}

void kx_WaitingRoom::LeaveRoom(bool confirmed) {
    auto* ui = kx_WaitingRoomUI::Instance();
    // Leaving takes two calls: the first only opens the question, the confirmed one closes it,
    // fades out and leaves. The room's state is reset later, in onLeftRoom().
    if (!confirmed) {
        if (ui && ui->LeaveConfirmUI) ui->LeaveConfirmUI->SetActive(true);
        return;
    }
    if (ui && ui->LeaveConfirmUI) ui->LeaveConfirmUI->SetActive(false);
    if (auto* lobbyUi = kx_LobbyUI::Instance()) lobbyUi->FadeCover(true, 0.5f);
    if (net::Client* c = kx_NexoNetwork::NexoClient()) c->leaveRoom();
}

void kx_WaitingRoom::onLeftRoom() {
    // Done before the active() test, so the handlers go even if the join method changed while in
    // the room.
    listenToEvents(false);
    if (!active()) return;
    readyPlayers.clear();
    isLocalReady = false;
    entered_ = false;
    movingToMap_ = false;
    if (auto* ui = kx_WaitingRoomUI::Instance()) ui->Show(false);
    if (auto* pro = kx_WaitingRoomPro::Instance()) pro->CloseSettings();
    const net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->isConnected())
        engine::Log::Info("Disconnected from Pre-Match");
    else if (c->inLobby())
        engine::Log::Info("Leave Pre Match but already connected to lobby.");
    // Otherwise the lobby joins the lobby again as soon as the master server answers.
}

// [SECTION] room changes
void kx_WaitingRoom::refreshAll() {
    // Room events can arrive before enter() has shown the panel; it makes a full refresh itself
    // when done, so nothing skipped here is lost.
    if (!entered_) return;
    if (auto* ui = kx_WaitingRoomUI::Instance()) {
        ui->UpdateRoomInfoUI();
        ui->UpdatePlayerList();
        ui->UpdatePlayerCount();
    }
    if (auto* pro = kx_WaitingRoomPro::Instance()) {
        pro->UpdateTeamButtons();
        pro->UpdateSettingsButton();
    }
}

void kx_WaitingRoom::onPlayerEnteredRoom(const net::Player& player) {
    if (!active()) return;
    net::Client* c = kx_NexoNetwork::NexoClient();
    // Only the master answers a newcomer, as onInitialSync() accepts the list from nobody else. It
    // goes to that one player, since those already present followed the toggles themselves.
    if (c && c->isMasterClient()) {
        std::string list;
        for (int actor : readyPlayers) {
            // The comma goes before every number but the first, giving "1,4,7" without the
            // trailing comma that parseActors() refuses.
            if (!list.empty()) list += ',';
            list += std::to_string(actor);
        }
        kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::WaitingInitialSyncEvent,
                                            {{"playerID", list}},
                                            kx_NexoNetwork::EventsTo({player.actorNumber}));
    }
    refreshAll();
}

void kx_WaitingRoom::onPlayerLeftRoom(const net::Player& player) {
    if (!active()) return;
    // Does nothing for a player who was not ready; otherwise it keeps the list to actors still in
    // the room.
    std::erase(readyPlayers, player.actorNumber);
    refreshAll();
}

void kx_WaitingRoom::onRoomPropertiesUpdate(const net::NetTable& changed, const net::MessageInfo&) {
    if (!active()) return;
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->room()) return;
    // movingToMap_ keeps a repeated Started update from launching a second move. The state is read
    // from the room, so the same rule for odd values applies as in enter().
    if (net::find(changed, PropertiesKeys::WaitingState) &&
        waitingStateOf(*c->room()) == WaitingState::Started && !movingToMap_) {
        movingToMap_ = true;
        // Holds further messages back until the map takes over; moveToMap() restarts the queue
        // itself only when the load fails.
        c->setMessageQueueRunning(false);
        StartCoroutine(moveToMap());
        return;
    }
    if (net::find(changed, PropertiesKeys::GameModeKey) && entered_) {
        // Each client sets only its own team: everybody to All in a one-team mode, and
        // back to a team by the automatic rule when the mode has teams again.
        const Team mine = kx_Extensions::GetPlayerTeam(LocalPlayer());
        // A team is written only when the present one does not fit. A player in Team1 keeps that
        // side when one team mode follows another, and one already in All writes nothing in a
        // one-team mode.
        if (oneTeam(GetGameModeUpdated())) {
            if (mine != Team::All) JoinToTeam(Team::All);
        } else if (mine == Team::All || mine == Team::None) {
            AutoJoinToTeam();
        }
    }
    refreshAll();
}

void kx_WaitingRoom::onPlayerPropertiesUpdate(const net::Player&, const net::NetTable& changed,
                                              const net::MessageInfo&) {
    if (!active() || !entered_) return;
    // Only the team and the score lead to a redraw here; other player properties are passed over.
    if (!net::find(changed, PropertiesKeys::TeamKey) &&
        !net::find(changed, PropertiesKeys::TotalScore))
        return;
    if (auto* ui = kx_WaitingRoomUI::Instance()) {
        ui->UpdatePlayerList();
        ui->UpdatePlayerCount();
    }
    if (auto* pro = kx_WaitingRoomPro::Instance()) pro->UpdateTeamButtons();
}

void kx_WaitingRoom::onMasterClientSwitched(const net::Player&) {
    // The master's mark and controls may now belong to someone else, so everything is redrawn.
    if (active()) refreshAll();
}

void kx_WaitingRoom::onRoomStateUpdate(const net::Room&) {
    if (active()) refreshAll();
}
