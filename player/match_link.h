// What the player's parts ask of the scene's match manager: the match state and clock, the
// local player's alive flag and view id, the actor registry, spawning, the kill hand-over,
// the head-shot and suicide counters, the statistics saved on the way out. One place, so the
// rest of player/ reads the match through these calls only; a scene without a match manager
// (a player on its own) reads as playing, with the stand-in's spawner.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/enums.h"
#include "core/korvo_player.h"

namespace match_link {

MatchState State();
// The match is over: no more spawns.
bool MatchFinished();
// The match clock has started (players may move).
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
// Hands the local player's kill to the game mode.
void OnLocalPlayerKill();
void AddHeadshot();
int Headshots();
int& SuicideCount();
// Spawns the local player in that team; false when the match refuses.
bool SpawnPlayer(Team team);
// Saves the signed-in account's statistics and play time of this match (leaving early),
// once per round whichever way out comes first.
void SaveMatchStatistics();

// The kill feed: a kill message and a team-highlighted notice to the room; the name of the
// custom icon a negative weapon id stands for (none when the feed has no such icon).
void SendKillFeedKill(const std::string& killer, const std::string& killed, int gunID,
                      Team killerTeam, bool headShot);
void SendKillFeedHighlight(const std::string& highlighted, const std::string& message, Team team);
std::optional<std::string> CustomIconName(int gunID);

// Without a match manager in the scene, whoever assembles the scene says how the local
// player respawns and which state the match is in.
struct StandIn {
    MatchState state = MatchState::Playing;
    bool clockStarted = true;
    std::function<bool(Team)> spawn;
};
StandIn& Local();

}  // namespace match_link
