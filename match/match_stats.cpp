// Saving the round's statistics once.
#include "match/match_stats.h"

#include "account/kx_data_base.h"
#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "platform/engine/world_local.h"

namespace match {

namespace {
// Passes the local player's score, kills, deaths and play time to the account database, at most
// once per round. The world's saved_ flag blocks repeats until NewRound clears it.
engine::WorldLocal<MatchStats> g_stats;
}

MatchStats& MatchStats::Current() { return *g_stats; }

void MatchStats::StartRecording() {
    kx_DataBase* db = kx_DataBase::Instance();
    if (db && kx_DataBase::IsUserLogged()) db->RecordTime();
}

bool MatchStats::SaveOnce() {
    if (saved_) return false;
    kx_DataBase* db = kx_DataBase::Instance();
    if (!db || !kx_DataBase::IsUserLogged()) return false;
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    db->SaveData(kx_Extensions::GetPlayerScore(me), kx_Extensions::GetKills(me),
                 kx_Extensions::GetDeaths(me));
    db->StopAndSaveTime();
    // Set only after a real save, so a call made while signed out leaves the round open for a
    // later attempt.
    saved_ = true;
    return true;
}

}  // namespace match
