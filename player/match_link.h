// What the player's parts ask of the scene's match manager: the match state, the local
// player's alive flag, view id and team, the actor registry, spawning, the kill hand-over,
// the head-shot and suicide counters. One place, so the rest of player/ reads the match
// through these calls only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/enums.h"
#include "core/korvo_player.h"

namespace match_link {

// Playing while no match manager runs (a player spawned on its own).
MatchState State();
// The match clock has started (players may move); true without a match manager.
bool IsClockStarted();
bool IsLocalAlive();
void SetLocalAlive(bool alive);
// The local player's view id, -1 until its health sets it.
int LocalPlayerViewID();
void SetLocalPlayerViewID(int viewID);
// The registry's record of that name is marked dead.
void MarkActorDead(const std::string& name);
// The actor whose player object has that view id (the local one first).
std::optional<KorvoPlayer> FindKorvoActor(int viewID);
// The local player's record, none without a match manager.
std::optional<KorvoPlayer> LocalActor();
// Hands the local player's kill to the game mode.
void OnLocalPlayerKill();
void AddHeadshot();
int Headshots();
int& SuicideCount();
// Spawns the local player in that team; false when the match refuses.
bool SpawnPlayer(Team team);
// Saves the signed-in account's statistics and play time of this match (leaving early).
void SaveMatchStatistics();

// Until a match manager is in the scene, whoever assembles a room (tests, korvo-sim) says
// how the local player respawns and which state the match is in.
struct StandIn {
    MatchState state = MatchState::Playing;
    bool clockStarted = true;
    std::function<bool(Team)> spawn;
};
StandIn& Local();

}  // namespace match_link
