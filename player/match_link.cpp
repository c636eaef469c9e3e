// The match hand-over while the scene has no match manager: per-world flags and counters,
// and the spawner the room's assembler gives.
#include "player/match_link.h"

#include "account/kx_data_base.h"
#include "core/kx_extensions_net.h"
#include "core/kx_nexo_network.h"
#include "platform/engine/world_local.h"

namespace match_link {

namespace {
struct Flags {
    bool localAlive = false;
    int localViewID = -1;
    int headshots = 0;
    int suicides = 0;
};
engine::WorldLocal<Flags> g_flags;
engine::WorldLocal<StandIn> g_standIn;
}  // namespace

StandIn& Local() { return g_standIn.get(); }
MatchState State() { return g_standIn->state; }
bool IsClockStarted() { return g_standIn->clockStarted; }
bool IsLocalAlive() { return g_flags->localAlive; }
void SetLocalAlive(bool alive) { g_flags->localAlive = alive; }
int LocalPlayerViewID() { return g_flags->localViewID; }
void SetLocalPlayerViewID(int viewID) { g_flags->localViewID = viewID; }
void MarkActorDead(const std::string&) {}
std::optional<KorvoPlayer> FindKorvoActor(int) { return std::nullopt; }
std::optional<KorvoPlayer> LocalActor() { return std::nullopt; }
void OnLocalPlayerKill() {}
void AddHeadshot() { ++g_flags->headshots; }
int Headshots() { return g_flags->headshots; }
int& SuicideCount() { return g_flags->suicides; }
bool SpawnPlayer(Team team) {
    const StandIn& s = g_standIn.get();
    return s.spawn ? s.spawn(team) : false;
}

void SaveMatchStatistics() {
    kx_DataBase* db = kx_DataBase::Instance();
    if (!db || !kx_DataBase::IsUserLogged()) return;
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    db->SaveData(kx_ExtensionsNet::GetPlayerScore(me), kx_ExtensionsNet::GetKills(me),
                 kx_ExtensionsNet::GetDeaths(me));
    db->StopAndSaveTime();
}

}  // namespace match_link
