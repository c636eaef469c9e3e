// Entering the map: the room's counters reset and the automatic team choice.
#include "match/kx_room_settings.h"

#include "account/kx_data_base.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/kx_kill_feed.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_room_menu.h"
#include "match/kx_room_menu_hud.h"
#include "platform/engine/format.h"
#include "platform/engine/routine.h"

namespace {

// Readies the room for a client that has just entered the map, then decides whether that player
// gets a team without choosing one. Awake resets the counters, copies the room's settings into
// CurrentRoomInfo and only then calls CheckAutoSpawn, which reads autoTeamSelection from that
// copy. The automatic path switches the HUD over, waits three seconds and ends in
// SelectTeamAutomatically, which picks the team, announces it and either spawns the player or just
// assigns the team.
net::Client* client() { return kx_NexoNetwork::NexoClient(); }
}  // namespace

void kx_RoomSettings::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    net::Client* c = client();
    // Outside a room and outside offline mode CurrentRoomInfo keeps its defaults and no team
    // choice is started, though the instance is already claimed and can be found.
    if (!c || !(c->inRoom() || c->offlineMode())) return;
    ResetRoom();
    CurrentRoomInfo = GetRoomInfo();
    // The round finish panel picks its caption from the clock's roundStyle, not from
    // CurrentRoomInfo, so the style has to be copied over here.
    if (kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance())
        clock->roundStyle = CurrentRoomInfo.roundStyle;
    CheckAutoSpawn();
}

void kx_RoomSettings::OnDestroy() {
    kx_Behaviour::OnDestroy();
    ReleaseInstance(*this);
}

void kx_RoomSettings::Start() { StartCoroutine(applySettingsWhenCached()); }

// Checks once a frame until the game data reports itself cached, then applies the runtime
// settings; if the data or the settings are absent it ends without effect.
engine::Routine kx_RoomSettings::applySettingsWhenCached() {
    while (!kx_GameData::isDataCached()) co_await engine::NextFrame{};
    if (kx_GameData* data = kx_GameData::Instance())
        if (auto* settings = data->RuntimeSettings()) settings->ApplySettings(false, false);
}

void kx_RoomSettings::ResetRoom() {
    net::Client* c = client();
    if (!c || !c->inRoom()) return;
    // The team scores belong to the whole room, so only the master writes them. If each entering
    // client did, a late joiner would wipe the score of a running match.
    if (c->isMasterClient())
        c->setRoomProperties({{std::string(PropertiesKeys::Team1Score), 0},
                              {std::string(PropertiesKeys::Team2Score), 0}});
    kx_GameData* data = kx_GameData::Instance();
    net::NetTable own{{std::string(PropertiesKeys::KillsKey), 0},
                      {std::string(PropertiesKeys::DeathsKey), 0},
                      {std::string(PropertiesKeys::ScoreKey), 0},
                      {std::string(PropertiesKeys::UserRole), data ? data->RolePrefix() : ""}};
    // Only a player who skipped the waiting room has the team cleared. Otherwise the key is left
    // alone, because CheckAutoSpawn still has to find a team chosen earlier.
    if (c->offlineMode() || (data && data->lobbyJoinMethod == LobbyJoinMethod::DirectToMap))
        own[std::string(PropertiesKeys::TeamKey)] = std::string("None");
    c->setPlayerProperties(own);
    const LoginUserInfo* user = kx_DataBase::LocalLoggedUser();
    c->setPlayerProperties({{std::string(PropertiesKeys::TotalScore), user ? user->Score : 0}});
}

KorvoRoomInfo kx_RoomSettings::GetRoomInfo() const {
    net::Client* c = client();
    const net::Room* r = c ? c->room() : nullptr;
    return r ? kx_Extensions::GetRoomInfo(*r) : KorvoRoomInfo();
}

// Two cases reach the timed choice at the end: DirectToMap with automatic selection on, and
// WaitingRoom with a player who still has no team. Missing game data is treated as WaitingRoom.
void kx_RoomSettings::CheckAutoSpawn() {
    kx_GameData* data = kx_GameData::Instance();
    const LobbyJoinMethod method = data ? data->lobbyJoinMethod : LobbyJoinMethod::WaitingRoom;
    const bool automatic = AutoTeamSelection();
    if (!(automatic && method == LobbyJoinMethod::DirectToMap)) {
        if (method != LobbyJoinMethod::WaitingRoom) return;  // the player picks in the menu
        net::Client* c = client();
        if (kx_Extensions::GetPlayerTeam(c ? c->localPlayer() : nullptr) != Team::None)
            return;  // the manager spawns it with its team
        // Offline with automatic selection off, the player gets the join buttons instead of the
        // timed choice.
        if (c && c->offlineMode() && !automatic) {
            if (kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance()) hud->SetUpJoinButtons(true);
            return;
        }
    }
    if (kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance()) {
        hud->AutoTeam(true);
        hud->ShowMenu(false);
    }
    // The teams are counted when the delay ends, not now, so joins made during these three seconds
    // still affect the balance.
    Invoke(
        "SelectTeamAutomatically", [this] { SelectTeamAutomatically(); }, 3.0f);
}

void kx_RoomSettings::AnnounceTeamJoin(Team team, const std::string& teamText) {
    kx_KillFeed* feed = kx_KillFeed::Instance();
    if (!feed) return;
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    const std::string nick = me ? me->nickName : std::string("None");
    // Team::All has no side to highlight, so it goes out as a plain message without teamText.
    if (team == Team::All)
        feed->SendMessageEvent(engine::Format("{0} {1}", nick, kx_GameTexts::JoinedInMatch), false);
    else
        feed->SendTeamHighlightMessage(
            nick, engine::Format("{0} {1}", kx_GameTexts::JoinIn, teamText), team);
}

// Counts the active players of each team and returns the smaller one, with a tie going to Team1: 3
// against 2 gives Team2, 2 against 2 gives Team1. Players without a team count for neither side.
Team kx_RoomSettings::AutomaticTeam() const {
    if (kx_NexoHelper::isOneTeamModeUpdate()) return Team::All;
    int n1 = 0, n2 = 0;
    net::Client* c = client();
    if (const net::Room* r = c ? c->room() : nullptr)
        for (const auto& [_, p] : r->players) {
            if (p.isInactive) continue;
            Team t = kx_Extensions::GetPlayerTeam(&p);
            n1 += t == Team::Team1 ? 1 : 0;
            n2 += t == Team::Team2 ? 1 : 0;
        }
    return n1 > n2 ? Team::Team2 : Team::Team1;
}

void kx_RoomSettings::SelectTeamAutomatically() {
    kx_GameManager* manager = kx_GameManager::Instance();
    if (!manager) return;
    const Team team = AutomaticTeam();
    AnnounceTeamJoin(team, std::string(enumName(team)));
    if (kx_RoomMenu* menu = kx_RoomMenu::Instance()) menu->OnAutoTeam();
    if (kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance()) hud->AutoTeam(false);
    const GameModeSettings* mode = kx_Extensions::GetModeInfo(GetGameMode());
    // In a mode that spawns only between rounds, a player arriving during play is given the team
    // but no body; in the other cases SpawnPlayer runs at once.
    if (mode && mode->onRoundStartedSpawn == RoundStartedSpawn::WaitUntilRoundFinish &&
        manager->GameMatchState == MatchState::Playing) {
        manager->SetLocalPlayerToTeam(team);
        return;
    }
    manager->SpawnPlayer(team);
}
