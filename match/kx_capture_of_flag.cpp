// Capture the flag: the wait for players, captures as team points, the captures to win.
#include "match/kx_capture_of_flag.h"

#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_flag_point.h"
#include "match/kx_game_manager.h"
#include "match/mode_panel.h"
#include "match/mode_rules.h"
#include "match/room_props.h"
#include "match/team_scores.h"
#include "platform/engine/game_object.h"

namespace {}

// Runs the scoring side of capture the flag, while the flags themselves decide when a capture
// happened. Awake finds both flags and shows them only if this mode is the one being played. A
// point then goes through OnLocalPoint into the team scores, and the changed room properties come
// back through OnRoomPropertiesUpdate, which redraws the score and ends the round at the goal.
void kx_CaptureOfFlag::Awake() {
    ClaimInstance(*this);
    for (kx_FlagPoint* f : engine::FindObjectsOfType<kx_FlagPoint>(true))
        (f->Team == Team::Team2 ? Team2Flag : Team1Flag) = f;
    kx_GameManager* manager = kx_GameManager::Instance();
    const bool mine = match::IsConnected() && manager && manager->IsGameMode(GameMode::CTF, this);
    if (engine::GameObject* c = Content.get()) c->SetActive(mine);
    for (auto* flag : {Team1Flag.get(), Team2Flag.get()})
        if (flag) flag->gameObject().SetActive(mine);
    // Past this line manager is known to be set, since mine is false without it.
    if (!mine) return;
    const GameModeSettings* info = kx_Extensions::GetModeInfo(GameMode::CTF);
    manager->WaitForPlayers(info ? info->RequiredPlayersToStart : 1);
    match::ShowModeScore(world(), match::TeamScoreLine());
}

void kx_CaptureOfFlag::OnDestroy() { ReleaseInstance(*this); }

// A room goal of 0 counts as no goal, so the default of 3 applies unless the scene sets another.
int kx_CaptureOfFlag::Captures() const {
    // The captures the room was made with; the authored default without one.
    const int goal = match::RoomInt(PropertiesKeys::RoomGoal).value_or(0);
    return goal > 0 ? goal : CapturesToWin;
}

// The points passed in are ignored: one capture is one team point.
void kx_CaptureOfFlag::OnLocalPoint(int, Team teamToAddPoint) {
    match::TeamScores::Current().Add(teamToAddPoint, 1);
}

void kx_CaptureOfFlag::OnRoomPropertiesUpdate(const net::NetTable& changed) {
    if (!net::find(changed, PropertiesKeys::Team1Score) &&
        !net::find(changed, PropertiesKeys::Team2Score))
        return;
    match::ShowModeScore(world(), match::TeamScoreLine());
    net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* r = c ? c->room() : nullptr;
    if (kx_Extensions::GetRoomScore(r, Team::Team1) >= Captures() ||
        kx_Extensions::GetRoomScore(r, Team::Team2) >= Captures())
        match::EndRound();
}

void kx_CaptureOfFlag::OnFinishTime(bool) {
    match::ShowRoundWinner(match::TeamWinnerName(match::HigherTeam()));
}

bool kx_CaptureOfFlag::isLocalPlayerWinner() const {
    const Team winner = match::HigherTeam();
    // Without the None test, a player who has no team would count as the winner whenever no team
    // is ahead.
    return winner != Team::None && winner == kx_Extensions::GetPlayerTeam(match::LocalPlayer());
}
