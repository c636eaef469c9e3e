// Player and room property accessors on the local copy of the room.
#include "core/kx_extensions_net.h"

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/log.h"

namespace {

// Reads team, score and mode values from the custom properties in the local copy of the room, and
// sends changes through the network client. Reads tolerate a missing player, room or key and give
// a default such as 0, None or FFA. Player writes all pass through writeOwn, which lets only the
// local player's own record through, while team scores go to the room's properties. The counters
// are stored as totals, so a post reads the current value, adds to it and writes the sum.
int intProp(const net::Player* p, std::string_view key) {
    if (!p) return 0;
    const net::NetValue* v = net::find(p->customProperties, key);
    return v ? v->asInt() : 0;
}

// Property writes go through the local client and only for the local player: the server
// refuses any other, so asking would only be refused later.
bool writeOwn(const net::Player* player, const net::NetTable& props) {
    net::Client* c = kx_NexoNetwork::NexoClient();
    // Outside a room the write is dropped without a log entry; only an attempt on another player's
    // record is reported.
    if (!player || !c || !c->inRoom()) return false;
    // Identity is decided by actor number, not by comparing pointers.
    if (player->actorNumber != c->localActor()) {
        engine::Log::Warning("Player properties of " + player->nickName +
                             " can only be written by their own client");
        return false;
    }
    return c->setPlayerProperties(props);
}

// Any team but Team1 yields the Team2 key, so callers must rule out the other teams first, as both
// score functions do.
std::string_view scoreKey(Team team) {
    return team == Team::Team1 ? PropertiesKeys::Team1Score : PropertiesKeys::Team2Score;
}

}  // namespace

Team kx_ExtensionsNet::GetPlayerTeam(const net::Player* player) {
    if (!player) return Team::None;
    const net::NetValue* v = net::find(player->customProperties, PropertiesKeys::TeamKey);
    std::string t = v ? v->asString() : std::string();
    // The match is exact, case included: "team2" would read as None.
    if (t == "Team2") return Team::Team2;
    if (t == "Team1") return Team::Team1;
    if (t == "All") return Team::All;
    return Team::None;
}

void kx_ExtensionsNet::SetPlayerTeam(const net::Player* player, Team team) {
    // The stored text comes from enumName, so those names have to stay equal to the literals
    // GetPlayerTeam compares with.
    writeOwn(player,
             {{std::string(PropertiesKeys::TeamKey), net::NetValue(std::string(enumName(team)))}});
}

int kx_ExtensionsNet::GetKills(const net::Player* p) {
    return intProp(p, PropertiesKeys::KillsKey);
}
int kx_ExtensionsNet::GetDeaths(const net::Player* p) {
    return intProp(p, PropertiesKeys::DeathsKey);
}
int kx_ExtensionsNet::GetPlayerScore(const net::Player* p) {
    return intProp(p, PropertiesKeys::ScoreKey);
}

void kx_ExtensionsNet::PostKill(const net::Player* p, int n) {
    // With 3 kills in the local copy and n of 2, this writes 5. A null player counts as 0 here and
    // is then refused by writeOwn. PostDeaths and PostScore work the same way.
    writeOwn(p, {{std::string(PropertiesKeys::KillsKey), GetKills(p) + n}});
}
void kx_ExtensionsNet::PostDeaths(const net::Player* p, int n) {
    writeOwn(p, {{std::string(PropertiesKeys::DeathsKey), GetDeaths(p) + n}});
}
void kx_ExtensionsNet::PostScore(const net::Player* p, int n) {
    writeOwn(p, {{std::string(PropertiesKeys::ScoreKey), GetPlayerScore(p) + n}});
}

int kx_ExtensionsNet::GetRoomScore(const net::Room* room, Team team) {
    if (!room || (team != Team::Team1 && team != Team::Team2)) return 0;
    const net::NetValue* v = net::find(room->customProperties, scoreKey(team));
    return v ? v->asInt() : 0;
}

void kx_ExtensionsNet::SetTeamScore(const net::Room* room, Team team, int n) {
    if (!room || (team != Team::Team1 && team != Team::Team2)) return;
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->inRoom()) return;
    // The client is not told which room is meant, so `room` must be the one it is in; otherwise
    // the sum would start from another room's score.
    c->setRoomProperties({{std::string(scoreKey(team)), GetRoomScore(room, team) + n}});
}

bool kx_ExtensionsNet::isTeamMate(const net::Player* player) {
    // This is plain equality of the two results: two players on All match, and so do two without a
    // team, as both read as None.
    return GetPlayerTeam(player) == GetPlayerTeam(kx_NexoNetwork::LocalPlayer());
}

std::vector<const net::Player*> kx_ExtensionsNet::GetPlayersInTeam(
    const std::vector<const net::Player*>&, Team team) {
    std::vector<const net::Player*> out;
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->room()) return out;
    // The pointers lead into the client's own player records, so use them at once and do not keep
    // them while players may come and go. Inactive players are left out, and without a room the
    // result is empty.
    for (const auto& [_, p] : c->room()->players)
        if (!p.isInactive && GetPlayerTeam(&p) == team) out.push_back(&p);
    return out;
}

GameMode kx_ExtensionsNet::GetGameMode(const net::Room* room) {
    if (!room) return GameMode::FFA;
    const net::NetValue* v = net::find(room->customProperties, PropertiesKeys::GameModeKey);
    // A missing mode and a name that does not parse both become FFA, so the result alone does not
    // show that the room chose it.
    return v ? parseEnum<GameMode>(v->asString()).value_or(GameMode::FFA) : GameMode::FFA;
}

KorvoRoomInfo kx_ExtensionsNet::GetRoomInfo(const net::Room& room) { return KorvoRoomInfo(room); }

std::string kx_ExtensionsNet::NickNameAndRole(const net::Player* player) {
    if (!player) return {};
    const net::NetValue* role = net::find(player->customProperties, PropertiesKeys::UserRole);
    if (!role) return player->nickName;
    // The tags make this a string for display, not for comparing names. A role that is present but
    // empty still adds them.
    return "<b>" + role->asString() + "</b> " + player->nickName;
}
