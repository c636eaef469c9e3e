// Shared rules of the game modes.
#include "match/mode_rules.h"

#include "core/kx_extensions.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_round_finish_ui.h"
#include "platform/engine/format.h"

namespace match {

// Answers the questions the game modes share about the room: whether there is one, who leads and
// how the result reads. Scores and kills are read afresh from the current room on each call, so
// nothing is cached here. Ending a round and showing its winner are passed on to the match clock
// and the finish panel, and both calls do nothing when that object does not exist.
bool IsConnected() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    return c && (c->inRoom() || c->offlineMode());
}

bool IsOffline() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    return c && c->offlineMode();
}

const net::Player* LocalPlayer() { return kx_NexoNetwork::LocalPlayer(); }

std::string LocalNick() {
    const net::Player* p = LocalPlayer();
    return p ? p->nickName : std::string("None");
}

void EndRound() {
    if (kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance()) clock->FinishRound();
}

namespace {
const net::Room* room() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    return c ? c->room() : nullptr;
}
}  // namespace

Team HigherTeam() {
    const net::Room* r = room();
    const int a = kx_Extensions::GetRoomScore(r, Team::Team1);
    const int b = kx_Extensions::GetRoomScore(r, Team::Team2);
    // A score of 3 to 1 gives Team1, 1 to 3 gives Team2, and 2 to 2 gives None.
    return a > b ? Team::Team1 : b > a ? Team::Team2 : Team::None;
}

const net::Player* KillsLeader() {
    const net::Room* r = room();
    if (!r) return nullptr;
    const net::Player* best = nullptr;
    // The room's players are ordered by actor number: a later one leads only with more.
    for (const auto& [_, p] : r->players) {
        // Inactive players still sit in the room's list but cannot lead, so the result is also
        // null when everyone listed is inactive.
        if (p.isInactive) continue;
        // The strict comparison keeps the earlier player on a tie. With 4, 7 and 7 kills for
        // actors 1, 2 and 3, actor 2 replaces actor 1 and actor 3 does not replace actor 2.
        if (!best || kx_Extensions::GetKills(&p) > kx_Extensions::GetKills(best)) best = &p;
    }
    return best;
}

std::string TeamWinnerName(Team winner) {
    // Offline this name is returned even when a team was passed in as the winner.
    if (winner == Team::None || IsOffline()) return std::string(kx_GameTexts::NoOneWonName);
    return kx_Extensions::GetTeamName(winner);
}

void ShowRoundWinner(const std::string& name) {
    if (kx_RoundFinishUI* panel = kx_RoundFinishUI::Instance()) panel->Show(name);
}

std::string TeamScoreLine() {
    const net::Room* r = room();
    return engine::Format("{0} {1} : {2} {3}", kx_Extensions::GetTeamName(Team::Team1),
                          kx_Extensions::GetRoomScore(r, Team::Team1),
                          kx_Extensions::GetRoomScore(r, Team::Team2),
                          kx_Extensions::GetTeamName(Team::Team2));
}

}  // namespace match
