// Match statistics to the account.
#include "account/kx_veyra_korvo.h"

#include "account/kx_data_base.h"
#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "platform/engine/log.h"
#include "platform/engine/world_local.h"

namespace {
// By default the match statistics are the local player's room properties.
bool statsFromRoom(kx_VeyraKorvo::MatchStats& stats) {
    // Outside a room the function leaves stats untouched and returns false, which
    // SaveLocalPlayerKDS reports as statistics not being available.
    if (!kx_NexoNetwork::IsConnectedInRoom()) return false;
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    if (!me) return false;
    // The values are assigned by position, so their order must stay that of the fields of
    // MatchStats: kills, deaths, score.
    stats = {kx_Extensions::GetKills(me), kx_Extensions::GetDeaths(me),
             kx_Extensions::GetPlayerScore(me)};
    return true;
}

// Wrapping the function in a struct gives each world's copy statsFromRoom as its starting value,
// so a world that sets no source of its own reads the room.
struct StatsSource {
    std::function<bool(kx_VeyraKorvo::MatchStats&)> read = statsFromRoom;
};
engine::WorldLocal<StatsSource> s_statsSource;
}  // namespace

// Returns a reference, so assigning to the result replaces the source of the current world. An
// empty function may be assigned too: SaveLocalPlayerKDS tests for it before calling.
std::function<bool(kx_VeyraKorvo::MatchStats&)>& kx_VeyraKorvo::LocalStatsSource() {
    return s_statsSource->read;
}

void kx_VeyraKorvo::SaveLocalPlayerKDS(std::function<void(bool)> callback) {
    if (!kx_DataBase::IsUserLogged()) {
        engine::Log::Warning("Player has to be logged in order to save data");
        return;
    }
    MatchStats stats;
    auto& source = LocalStatsSource();
    if (!source || !source(stats)) {
        engine::Log::Error(
            "The local player's match statistics are not available (not in a room).");
        if (callback) callback(false);
        return;
    }
    kx_DataBase* db = kx_DataBase::Instance();
    // The match is added to the record first because the fields below carry totals, not
    // differences. With 100 kills on the account and 7 in the match, "kills" is sent as 107. A
    // second call in the same match would add the 7 again.
    SendNewData(db->LocalUser, stats.kills, stats.deaths, stats.score);
    VeyraUpdateFields fields;
    fields.AddField("kills", db->LocalUser.Kills);
    fields.AddField("deaths", db->LocalUser.Deaths);
    fields.AddField("score", db->LocalUser.Score);
    db->UpdateUserData(&fields, std::move(callback));
}

// Changes only the record passed in; SaveLocalPlayerKDS does the sending afterwards.
void kx_VeyraKorvo::SendNewData(LoginUserInfo& user, int kills, int deaths, int score) {
    user.Kills += kills;
    user.Deaths += deaths;
    user.Score += score;
}

void kx_VeyraKorvo::SaveFriendList(const std::string& friends, std::function<void()> callback) {
    if (kx_DataBase* db = kx_DataBase::Instance())
        db->SaveValue("friends", friends, std::move(callback));
}
