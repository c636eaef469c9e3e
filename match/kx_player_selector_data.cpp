// The model selector's asset and the stored choices.
#include "match/kx_player_selector_data.h"

#include <memory>
#include <optional>

#include "match/match_links.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
// Loads the selectable models once per world and answers which model a team gets. Instance reads
// the asset through FromJson and readFrom, which check each team list against AllPlayers, so the
// later lookups use list ids as indices without checking again. The player's choices live in
// PlayerPrefs as plain numbers, one id per team plus a favourite team. They can outlast a change
// of the asset or of the account, so ids are range-checked when read, and
// GetSelectedPlayerFromTeam tests ownership before handing a model out.
constexpr std::string_view kAssetName = "PlayerSelector";

struct SelectorState {
    std::optional<kx_PlayerSelectorData> data;
    bool tried = false;
};
engine::WorldLocal<SelectorState> g_state;

// The team's enum name is part of the key, so renaming a Team value would lose the choices already
// stored under the old name.
std::string teamKey(Team team) {
    return std::string(kx_PlayerSelectorData::OPERATORS_KEY) + std::string(enumName(team));
}
}  // namespace

void kx_PlayerSelectorInfo::readFrom(const AssetReader& r) {
    r.field("Name", Name);
    r.field("Price", Price);
    r.field("Preview", Preview);
    r.field("Prefab", Prefab);
}

void kx_PlayerSelectorData::readFrom(const AssetReader& r) {
    r.field("AllPlayers", AllPlayers);
    r.field("Team1Players", Team1Players);
    r.field("Team2Players", Team2Players);
    r.field("FFAPlayers", FFAPlayers);
    // The mode is taken from the raw node because it may be a name or a number, so it is marked by
    // hand to keep warnUnread from reporting it. A missing or null entry leaves the InLobby
    // default.
    r.markRead("PlayerSelectorMode");
    if (auto it = r.node().find("PlayerSelectorMode"); it != r.node().end() && !it->is_null()) {
        if (*it == "InMatch" || *it == 0)
            PlayerSelectorMode = PSType::InMatch;
        else if (*it == "InLobby" || *it == 1)
            PlayerSelectorMode = PSType::InLobby;
        else
            r.fail("/PlayerSelectorMode",
                   "expected InMatch or InLobby, found " + AssetReader::describe(*it));
    }
    // At least one model must exist, because GetTeamOperatorID falls back to id 0 and
    // GetSelectedPlayerFromTeam to the first entry.
    if (AllPlayers.empty()) r.fail("/AllPlayers", "the list of models is empty");
    for (auto [name, list] :
         {std::pair{"Team1Players", &Team1Players}, std::pair{"Team2Players", &Team2Players},
          std::pair{"FFAPlayers", &FFAPlayers}})
        for (std::size_t i = 0; i < list->size(); ++i) {
            const int id = (*list)[i];
            // With three models the valid ids are 0 to 2; a 3 in second place of Team1Players
            // fails as "/Team1Players/1".
            if (id < 0 || id >= static_cast<int>(AllPlayers.size()))
                r.fail("/" + std::string(name) + "/" + std::to_string(i),
                       "model " + std::to_string(id) + " is not in AllPlayers");
        }
    for (std::size_t i = 0; i < AllPlayers.size(); ++i) AllPlayers[i].ID = static_cast<int>(i);
}

kx_PlayerSelectorData kx_PlayerSelectorData::FromJson(const nlohmann::json& asset,
                                                      const std::string& file) {
    kx_PlayerSelectorData data;
    const AssetReader reader(asset, file);
    data.readFrom(reader);
    reader.warnUnread();
    return data;
}

kx_PlayerSelectorData* kx_PlayerSelectorData::Instance() {
    SelectorState& s = *g_state;
    if (s.data) return &*s.data;
    if (s.tried || !engine::World::current()) return nullptr;
    // Marked before loading, so a missing or refused asset is not searched for and logged again on
    // each call. Without a current world the function returns earlier and a later call can still
    // load.
    s.tried = true;
    try {
        if (const nlohmann::json* asset = engine::Resources::FindJson(kAssetName))
            s.data = FromJson(*asset, std::string(kAssetName) + ".json");
    } catch (const engine::AssetError& e) {
        engine::Log::Error(e.what());
    }
    return s.data ? &*s.data : nullptr;
}

int kx_PlayerSelectorData::GetTeamOperatorID(Team team) const {
    const int id = engine::PlayerPrefs::GetInt(teamKey(team), 0);
    // The asset may have shrunk since the id was stored: a stored 7 with five models gives 0.
    return id >= 0 && id < static_cast<int>(AllPlayers.size()) ? id : 0;
}

void kx_PlayerSelectorData::SetTeamOperator(int id, Team team) {
    engine::PlayerPrefs::SetInt(teamKey(team), id);
}

Team kx_PlayerSelectorData::GetFavoriteTeam() const {
    const int t = engine::PlayerPrefs::GetInt(FAV_TEAM_KEY, static_cast<int>(Team::Team1));
    return t == static_cast<int>(Team::Team2) ? Team::Team2 : Team::Team1;
}

void kx_PlayerSelectorData::SetFavoriteTeam(Team team) {
    engine::PlayerPrefs::SetInt(FAV_TEAM_KEY, static_cast<int>(team));
}

bool kx_PlayerSelectorData::IsOwned(const kx_PlayerSelectorInfo& info) const {
    if (info.Price <= 0) return true;
    const IMatchShop* shop = match::Links().shop.get();
    // The shop is asked by the index found through the name, so the answer does not depend on
    // info.ID being filled.
    return !shop || shop->OwnsPlayerSkin(GetPlayerID(info.Name));
}

const std::vector<int>& kx_PlayerSelectorData::ListFor(Team team, bool inMatch) const {
    if (team == Team::Team1) return Team1Players;
    // A team other than Team1 and Team2 gets FFAPlayers in a match but Team2Players in the lobby.
    if (team == Team::Team2 || !inMatch) return Team2Players;
    return FFAPlayers;
}

kx_PlayerSelectorInfo kx_PlayerSelectorData::GetSelectedPlayerFromTeam(Team team) const {
    if (team == Team::None || team == Team::All) team = GetFavoriteTeam();
    kx_PlayerSelectorInfo chosen = AllPlayers[static_cast<std::size_t>(GetTeamOperatorID(team))];
    chosen.team = team;
    if (IsOwned(chosen)) return chosen;
    // The first free model in list order replaces one that is not owned: with the list {4, 1},
    // where 4 has a price and 1 is free, model 1 is returned.
    for (int id : ListFor(team, false)) {
        const kx_PlayerSelectorInfo& candidate = AllPlayers[static_cast<std::size_t>(id)];
        if (candidate.Price <= 0) {
            chosen = candidate;
            chosen.team = team;
            return chosen;
        }
    }
    chosen = AllPlayers.front();
    chosen.team = team;
    return chosen;
}

std::vector<kx_PlayerSelectorInfo> kx_PlayerSelectorData::GetPlayerList(Team team) const {
    std::vector<kx_PlayerSelectorInfo> out;
    for (int id : ListFor(team, false)) {
        kx_PlayerSelectorInfo info = AllPlayers[static_cast<std::size_t>(id)];
        info.ID = id;
        info.team = team;
        out.push_back(std::move(info));
    }
    return out;
}

// Here i is a position in the team's list, not a model id: with Team1Players {4, 2}, i = 1 gives
// AllPlayers[2]. The result points into the shared asset, so its team field is not filled in as it
// is by GetPlayerList.
const kx_PlayerSelectorInfo* kx_PlayerSelectorData::GetPlayer(Team team, int i) const {
    const std::vector<int>& list = ListFor(team, true);
    if (i < 0 || i >= static_cast<int>(list.size())) return nullptr;
    return &AllPlayers[static_cast<std::size_t>(list[static_cast<std::size_t>(i)])];
}

const kx_PlayerSelectorInfo* kx_PlayerSelectorData::GetPlayerByIndex(int i) const {
    if (i < 0 || i >= static_cast<int>(AllPlayers.size())) return nullptr;
    return &AllPlayers[static_cast<std::size_t>(i)];
}

// The comparison is exact and the first match wins, so models need distinct names to be told
// apart; -1 means that no model has the name.
int kx_PlayerSelectorData::GetPlayerID(std::string_view name) const {
    for (std::size_t i = 0; i < AllPlayers.size(); ++i)
        if (AllPlayers[i].Name == name) return static_cast<int>(i);
    return -1;
}

// The names keep the order of AllPlayers, so a position in the result is also the model's id.
std::vector<std::string> kx_PlayerSelectorData::AllPlayerStringList() const {
    std::vector<std::string> out;
    for (const auto& p : AllPlayers) out.push_back(p.Name);
    return out;
}
