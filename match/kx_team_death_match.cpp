// Team deathmatch: kills feed the team scores, the goal ends the round.
#include "match/kx_team_death_match.h"

#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/mode_panel.h"
#include "match/mode_rules.h"
#include "match/room_props.h"
#include "match/team_scores.h"

// Runs a two-team match in which kills raise a team's score until one side reaches the room's
// goal. Awake sets the mode up only when connected and when the manager confirms that TDM is being
// played. The kill callbacks just add a point; the score line and the goal check follow from
// changes in the room's properties.
void kx_TeamDeathMatch::Awake() {
    if (!match::IsConnected()) return;
    kx_GameManager* manager = kx_GameManager::Instance();
    if (!manager || !manager->IsGameMode(GameMode::TDM, this)) return;
    manager->SetGameState(MatchState::Starting);
    match::ShowModeScore(world(), match::TeamScoreLine());
}

void kx_TeamDeathMatch::OnLocalPlayerKill() {
    const Team team = kx_Extensions::GetPlayerTeam(match::LocalPlayer());
    match::TeamScores::Current().Add(team, 1);
}

void kx_TeamDeathMatch::OnLocalPoint(int, Team teamToAddPoint) {
    // A bot's kill counts one point, like a player's.
    match::TeamScores::Current().Add(teamToAddPoint, 1);
}

void kx_TeamDeathMatch::OnRoomPropertiesUpdate(const net::NetTable& changed) {
    if (!net::find(changed, PropertiesKeys::Team1Score) &&
        !net::find(changed, PropertiesKeys::Team2Score))
        return;
    match::ShowModeScore(world(), match::TeamScoreLine());
    // Offline the score line is still refreshed, but the goal does not end the round.
    if (match::IsOffline()) return;
    const int goal = match::RoomInt(PropertiesKeys::RoomGoal).value_or(0);
    if (goal <= 0) return;  // a room without a goal ends by its clock only
    net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* r = c ? c->room() : nullptr;
    // Compared with >= because a score may jump past the goal between updates: with a goal of 50,
    // going from 49 to 51 still ends the round.
    if (kx_Extensions::GetRoomScore(r, Team::Team1) >= goal ||
        kx_Extensions::GetRoomScore(r, Team::Team2) >= goal)
        match::EndRound();
}

void kx_TeamDeathMatch::OnFinishTime(bool) {
    match::ShowRoundWinner(match::TeamWinnerName(match::HigherTeam()));
}

bool kx_TeamDeathMatch::isLocalPlayerWinner() const {
    const Team winner = match::HigherTeam();
    // Without the None check, a player with no team would count as the winner whenever no team
    // leads.
    return winner != Team::None && winner == kx_Extensions::GetPlayerTeam(match::LocalPlayer());
}
