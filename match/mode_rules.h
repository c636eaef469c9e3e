// What the game modes share: ending the round, the team with the higher score, the kills
// leader (ties go to the lower actor number, so every client names the same one) and the
// winner on the round-finish panel.
#pragma once

#include <string>

#include "core/enums.h"
#include "platform/net/client_types.h"

namespace match {

// In a room, or in an offline room.
bool IsConnected();
bool IsOffline();
const net::Player* LocalPlayer();
std::string LocalNick();
// Ends the round through the match clock.
void EndRound();
// The team with the higher room score; None on a tie.
Team HigherTeam();
// The room's player with most kills (the lowest actor number among equals); none in an
// empty room.
const net::Player* KillsLeader();
// The winning team's display name, or "No One" without a winner or offline.
std::string TeamWinnerName(Team winner);
void ShowRoundWinner(const std::string& name);
// "Team1 3 : 1 Team2" with the display names, as the score panel reads.
std::string TeamScoreLine();

}  // namespace match
