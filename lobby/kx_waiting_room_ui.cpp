// The waiting screen: room information, the player rows by team, the count and buttons.
#include "lobby/kx_waiting_room_ui.h"

#include <algorithm>

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "lobby/kx_waiting_player_ui.h"
#include "lobby/kx_waiting_player_ui_pro.h"
#include "lobby/kx_waiting_room.h"
#include "lobby/lobby_texts.h"
#include "lobby/shown_name.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"

namespace {

// Writes only when the text differs, so frequent refreshes leave unchanged widgets alone. A
// missing widget is skipped.
void set(const engine::Handle<engine::ui::Text>& text, std::string_view value) {
    if (auto* t = text.get(); t && t->text() != value) t->setText(value);
}

// Compares the object's own active flag, not its parents', and skips the call when nothing would
// change.
void show(engine::GameObject* object, bool shown) {
    if (object && object->activeSelf() != shown) object->SetActive(shown);
}

const net::NetValue* property(const net::Room& room, std::string_view key) {
    return net::find(room.customProperties, key);
}

// A missing or unknown mode falls back to FFA, so the screen then shows a single list.
GameMode modeOf(const net::Room& room) {
    const net::NetValue* v = property(room, PropertiesKeys::GameModeKey);
    return v ? parseEnum<GameMode>(v->asString()).value_or(GameMode::FFA) : GameMode::FFA;
}

// Decides between one player list and two. It has to agree with the test of the same name behind
// the team buttons, or players could switch sides on a screen that shows none.
bool oneTeam(GameMode mode) { return mode == GameMode::FFA || mode == GameMode::GR; }

}  // namespace

void kx_WaitingRoomUI::Awake() { ClaimInstance(*this); }
void kx_WaitingRoomUI::OnDestroy() { ReleaseInstance(*this); }

// Minutes are not split into hours and seconds are padded to two digits: 125 gives 2:05, 3600
// gives 60:00, and a negative value gives 0:00.
std::string kx_WaitingRoomUI::ShownTime(int seconds) {
    seconds = std::max(0, seconds);
    return engine::Format("{0}:{1:00}", seconds / 60, seconds % 60);
}

// Hiding the screen also closes the loading panel and the leave question, so neither is still open
// when the screen next appears. Showing it opens neither.
void kx_WaitingRoomUI::Show(bool shown) {
    show(StartScreen.get(), shown);
    if (!shown) {
        show(LoadingMapUI.get(), false);
        show(LeaveConfirmUI.get(), false);
    }
}

// Takes the parents into account: a start screen that is active itself but under an inactive
// parent counts as not shown.
bool kx_WaitingRoomUI::isShown() const { return StartScreen && StartScreen->activeInHierarchy(); }

void kx_WaitingRoomUI::SetReadyButtonText(bool ready) {
    set(ReadyButtonText, ready ? kx_LobbyTexts::Cancel : kx_LobbyTexts::Ready);
}

// Sets the count text and also decides whether the start button can be pressed, so it must run
// when players come or go and when the master changes.
void kx_WaitingRoomUI::UpdatePlayerCount() {
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* room = c ? c->room() : nullptr;
    if (!room) return;
    const GameModeSettings* mode = kx_Extensions::GetModeInfo(modeOf(*room));
    // A mode without settings needs one player, which takes the short path below.
    const int required = mode ? mode->RequiredPlayersToStart : 1;
    const int players = static_cast<int>(room->playerCount());
    // Entry 0 is the master's start button; entry 1 is the ready button of the other players.
    engine::ui::Button* start = readyButtons.empty() ? nullptr : readyButtons[0].get();
    // One player is enough here, and whoever sees the room is already that player, so start is
    // enabled without counting.
    if (required < 2) {
        if (start) start->interactable = true;
        show(waitingRequiredPlayersUI.get(), false);
        set(PlayerCountText, engine::Format(kx_LobbyTexts::PlayerCount, players, room->maxPlayers));
        return;
    }
    // With four required and three present, start is disabled and the notice shows; the fourth
    // player enables it for the master.
    const bool enough = players >= required;
    if (start) start->interactable = c->isMasterClient() && enough;
    show(waitingRequiredPlayersUI.get(), !enough);
    // "4 OF 2 PLAYERS" would read as missing players: the required count shows only while
    // it is not reached.
    set(PlayerCountText, enough
                             ? engine::Format(kx_LobbyTexts::PlayerCount, players, room->maxPlayers)
                             : engine::Format(kx_LobbyTexts::PlayerCountRequired, players,
                                              room->maxPlayers, required));
}

void kx_WaitingRoomUI::UpdateRoomInfoUI() {
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* room = c ? c->room() : nullptr;
    if (!room) return;
    // These three readers give an empty text, 0 or false for a missing key, so a room with only
    // some of its properties can still be drawn.
    auto text = [&](std::string_view key) {
        const net::NetValue* v = property(*room, key);
        return v ? v->asString() : std::string();
    };
    auto number = [&](std::string_view key) {
        const net::NetValue* v = property(*room, key);
        return v ? v->asInt() : 0;
    };
    auto flag = [&](std::string_view key) {
        const net::NetValue* v = property(*room, key);
        return v && v->asBool();
    };
    const GameMode mode = modeOf(*room);
    const GameModeSettings* settings = kx_Extensions::GetModeInfo(mode);
    set(RoomNameText, kx_ShownName::Plain(room->name));
    set(MapNameText, kx_ShownName::Plain(text(PropertiesKeys::CustomSceneName)));
    set(GameModeText, kx_Extensions::GetName(mode));
    set(TimeText, ShownTime(number(PropertiesKeys::TimeRoomKey)));
    set(GoalText, engine::Format("{0} {1}", number(PropertiesKeys::RoomGoal),
                                 settings ? settings->GoalName : std::string()));
    set(BotsText,
        engine::Format(kx_LobbyTexts::Bots,
                       flag(PropertiesKeys::WithBotsKey) ? kx_LobbyTexts::On : kx_LobbyTexts::Off));
    set(FriendlyFireText,
        engine::Format(kx_LobbyTexts::FriendlyFire, flag(PropertiesKeys::RoomFriendlyFire)
                                                        ? kx_LobbyTexts::On
                                                        : kx_LobbyTexts::Off));
    // The map is looked up by its scene name, not by the display name shown above. An unknown map
    // clears the picture, so the previous map's preview does not linger.
    if (auto* preview = MapPreview.get()) {
        KorvoRoomInfo info;
        info.sceneName = text(PropertiesKeys::SceneNameKey);
        const kx_GameData::SceneInfo* map = info.GetMapInfo();
        preview->sprite = map ? map->Preview : std::string();
    }
    // The two buttons share one place in the flow: the master gets start, everyone else gets
    // ready, and a change of master swaps them on the next refresh.
    const bool master = c->isMasterClient();
    if (readyButtons.size() > 0 && readyButtons[0]) show(&readyButtons[0]->gameObject(), master);
    if (readyButtons.size() > 1 && readyButtons[1]) show(&readyButtons[1]->gameObject(), !master);
    // This room is the waiting room object and hides the network room of the same name within the
    // if.
    if (const kx_WaitingRoom* room = kx_WaitingRoom::Instance())
        SetReadyButtonText(room->isLocalReady);
}

// Rebuilds the list by reusing cached rows in order: it fills as many as there are players to
// show, creates rows when the cache runs out and hides the rest.
void kx_WaitingRoomUI::UpdatePlayerList() {
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* room = c ? c->room() : nullptr;
    const kx_WaitingRoom* waiting = kx_WaitingRoom::Instance();
    if (!room || !waiting) return;
    const bool single = oneTeam(modeOf(*room));
    const kx_GameData* data = kx_GameData::Instance();
    // Kicking needs both the master role and the game data setting; the player's own row is
    // excluded further down.
    const bool canKick = c->isMasterClient() && data && data->MasterCanKickPlayers;

    // In a one-team mode only the first header stays, titled for all players; otherwise the first
    // two titles are Team1 and Team2.
    for (std::size_t h = 0; h < PlayerListHeaders.size(); ++h) {
        const TeamHeader& header = PlayerListHeaders[h];
        show(header.Root.get(), h == 0 || !single);
        set(header.Title,
            kx_Extensions::GetTeamName(single ? Team::All : (h == 0 ? Team::Team1 : Team::Team2)));
    }

    // Counts rows filled, not players visited, so a skipped player leaves no gap in the cache.
    std::size_t used = 0;
    for (const net::Player* player : waiting->Players()) {
        std::size_t headerIndex = 0;
        if (!single) {
            // A player who has not picked a side yet shows once the pick arrives, not
            // under a team it is not in.
            const Team team = kx_Extensions::GetPlayerTeam(player);
            if (team != Team::Team1 && team != Team::Team2) continue;
            if (team == Team::Team2) headerIndex = 1;
        }
        // With a single header in the scene, Team2 players are listed under it and not lost.
        if (headerIndex >= PlayerListHeaders.size()) headerIndex = 0;
        engine::GameObject* content = PlayerListHeaders.empty()
                                          ? Content.get()
                                          : PlayerListHeaders[headerIndex].Content.get();
        // A cached handle can be empty if its row was destroyed; that slot then gets a new row
        // below.
        kx_WaitingPlayerUI* row =
            used < playerListCache.size() ? playerListCache[used].get() : nullptr;
        if (!row) {
            engine::GameObject* made = engine::Instantiate(
                WaitingPlayerPrefab, {}, {}, content ? &content->transform() : nullptr);
            row = made ? made->GetComponent<kx_WaitingPlayerUI>() : nullptr;
            // A template without the row component would fail for every player, so the loop stops
            // after one error. Rows already filled stay valid.
            if (!row) {
                engine::Log::Error("The waiting player template '" + WaitingPlayerPrefab +
                                   "' has no player row");
                break;
            }
            if (used < playerListCache.size())
                playerListCache[used] = row;
            else
                playerListCache.emplace_back(row);
        }
        // A reused row may have belonged to the other team's list last time, so it is moved under
        // the right header first.
        engine::Transform& rowTransform = row->gameObject().transform();
        if (content && rowTransform.parent() != &content->transform())
            rowTransform.setParent(&content->transform(), false);
        // Rows keep the order of the list: each goes last among its header's rows.
        rowTransform.SetAsLastSibling();
        show(&row->gameObject(), true);
        row->Set(*player, waiting->isReady(player->actorNumber),
                 player->actorNumber == room->masterClientId,
                 canKick && player->actorNumber != c->localActor());
        // The extra component is optional; rows without it work with the basic data alone.
        if (auto* pro = row->GetComponent<kx_WaitingPlayerUIPro>())
            pro->Refresh(player->nickName, player->actorNumber == c->localActor());
        ++used;
    }
    // With five cached rows and three players, rows 3 and 4 are hidden and kept for the next
    // player who joins.
    for (std::size_t i = used; i < playerListCache.size(); ++i)
        if (auto* row = playerListCache[i].get()) show(&row->gameObject(), false);
    // RefreshReadyMarks uses this to stay off the hidden rows, which still carry the actor numbers
    // of earlier players.
    rowsInUse_ = used;
}

// A lighter update for when only readiness changed: it finds each player by the actor number its
// row holds. It adds, moves or removes no rows, so joins and team changes need UpdatePlayerList.
void kx_WaitingRoomUI::RefreshReadyMarks() {
    const kx_WaitingRoom* waiting = kx_WaitingRoom::Instance();
    if (!waiting) return;
    for (std::size_t i = 0; i < rowsInUse_ && i < playerListCache.size(); ++i)
        if (auto* row = playerListCache[i].get()) row->SetReady(waiting->isReady(row->actorNumber));
}
