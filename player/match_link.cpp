// The match hand-over: the scene's kx_GameManager and match clock when present, the
// stand-in's flags and spawner otherwise.
#include "player/match_link.h"

#include "match/kx_game_manager.h"
#include "match/kx_kill_feed.h"
#include "match/kx_match_time_manager.h"
#include "match/match_stats.h"
#include "platform/engine/world_local.h"

namespace match_link {

namespace {
// These functions pass match questions and events to the game manager, the match clock or the kill
// feed, looked up afresh on every call. Without a manager, the state, alive flag, headshots and
// spawning fall back on the world-local values kept here. Calls that have no fallback do nothing
// or return false or an empty result.
struct Flags {
    bool localAlive = false;
    int headshots = 0;
};
engine::WorldLocal<Flags> g_flags;
engine::WorldLocal<StandIn> g_standIn;
}  // namespace

StandIn& Local() { return g_standIn.get(); }

MatchState State() {
    if (kx_GameManager* m = kx_GameManager::Instance()) return m->GameMatchState;
    return g_standIn->state;
}

bool MatchFinished() {
    kx_GameManager* m = kx_GameManager::Instance();
    return m && m->GameFinish;
}

bool IsClockStarted() {
    if (kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance())
        return clock->m_timeState == RoomTimeState::Started ||
               clock->m_timeState == RoomTimeState::StartedAfterCountdown;
    return g_standIn->clockStarted;
}

bool IsLocalAlive() {
    if (kx_GameManager* m = kx_GameManager::Instance()) return m->isLocalAlive();
    return g_flags->localAlive;
}

void SetLocalAlive(bool alive) {
    if (kx_GameManager* m = kx_GameManager::Instance()) m->setLocalAlive(alive);
    // The flag is written even when a manager took the value, so IsLocalAlive still has the latest
    // answer if the manager goes away.
    g_flags->localAlive = alive;
}

int LocalPlayerViewID() { return kx_GameManager::LocalPlayerViewID(); }
void SetLocalPlayerViewID(int viewID) { kx_GameManager::LocalPlayerViewID() = viewID; }

void MarkActorDead(const std::string& name) {
    if (kx_GameManager* m = kx_GameManager::Instance())
        if (KorvoPlayer* actor = m->FindActor(name)) actor->isAlive = false;
}

std::optional<KorvoPlayer> FindKorvoActor(int viewID) {
    // The caller gets a copy, so changing it leaves the manager's actor as it was; MarkActorDead
    // writes through the pointer instead.
    if (kx_GameManager* m = kx_GameManager::Instance())
        if (KorvoPlayer* actor = m->FindKorvoActor(viewID)) return *actor;
    return std::nullopt;
}

void OnLocalPlayerKill() {
    if (kx_GameManager* m = kx_GameManager::Instance()) m->OnLocalPlayerKill();
}

void AddHeadshot() {
    if (kx_GameManager* m = kx_GameManager::Instance())
        ++m->Headshots;
    else
        ++g_flags->headshots;
}

int Headshots() {
    if (kx_GameManager* m = kx_GameManager::Instance()) return m->Headshots;
    return g_flags->headshots;
}

int& SuicideCount() { return kx_GameManager::SuicideCount(); }

bool SpawnPlayer(Team team) {
    if (kx_GameManager* m = kx_GameManager::Instance()) return m->SpawnPlayer(team);
    const StandIn& s = g_standIn.get();
    // An unset spawn function counts as a refused spawn.
    return s.spawn ? s.spawn(team) : false;
}

void SaveMatchStatistics() { match::MatchStats::Current().SaveOnce(); }

void SendKillFeedKill(const std::string& killer, const std::string& killed, int gunID,
                      Team killerTeam, bool headShot) {
    if (kx_KillFeed* feed = kx_KillFeed::Instance())
        feed->SendKillMessageEvent(killer, killed, gunID, killerTeam, headShot);
}

void SendKillFeedHighlight(const std::string& highlighted, const std::string& message, Team team) {
    if (kx_KillFeed* feed = kx_KillFeed::Instance())
        feed->SendTeamHighlightMessage(highlighted, message, team);
}

std::optional<std::string> CustomIconName(int gunID) {
    kx_KillFeed* feed = kx_KillFeed::Instance();
    if (!feed || gunID >= 0) return std::nullopt;
    // Custom icons use negative ids: -1 becomes index 0 and -3 becomes index 2. Zero and above
    // were turned away earlier, and an index past the list gives no name.
    const std::size_t index = static_cast<std::size_t>(~gunID);  // -(id + 1)
    if (index >= feed->customIcons.size()) return std::nullopt;
    return feed->customIcons[index].Name;
}

}  // namespace match_link
