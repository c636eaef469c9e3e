// kx_PlayerSelectorData: the selectable character models ("operators") per team, from the
// asset "PlayerSelector", and the player's stored choices. A model's id everywhere is its
// index in AllPlayers; an asset with no models, or a team list naming a model that does not
// exist, is refused at load with the list named.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/asset_reader.h"
#include "core/enums.h"

enum class PSType : int { InMatch = 0, InLobby = 1 };

struct kx_PlayerSelectorInfo {
    std::string Name;
    int Price = 0;  // coins; 0 = free
    std::string Preview;
    std::string Prefab;  // the player template
    int ID = 0;          // filled at run time: the index in AllPlayers
    Team team = Team::None;

    void readFrom(const AssetReader& r);
};

class kx_PlayerSelectorData {
  public:
    static constexpr std::string_view OPERATORS_KEY = "korvo.operators";
    static constexpr std::string_view FAV_TEAM_KEY = "korvo.operators.favteam";

    std::vector<kx_PlayerSelectorInfo> AllPlayers;
    std::vector<int> Team1Players, Team2Players, FFAPlayers;
    PSType PlayerSelectorMode = PSType::InLobby;

    // This world's asset, loaded on first use; none when it is missing or refused (the
    // refusal is logged once).
    static kx_PlayerSelectorData* Instance();
    // Reads and checks an asset; raises engine::AssetError naming the file and the list.
    static kx_PlayerSelectorData FromJson(const nlohmann::json& asset, const std::string& file);

    // The stored choice for the team (0 when nothing is stored or the stored id names no
    // model).
    int GetTeamOperatorID(Team team) const;
    void SetTeamOperator(int id, Team team);
    Team GetFavoriteTeam() const;
    void SetFavoriteTeam(Team team);
    // The stored choice; None and All use the favourite team's. A paid model the signed-in
    // account does not own (another account on this device chose it) gives the team's
    // first free model.
    kx_PlayerSelectorInfo GetSelectedPlayerFromTeam(Team team) const;
    // The models offered to the team (Team1Players for Team1, Team2Players otherwise).
    std::vector<kx_PlayerSelectorInfo> GetPlayerList(Team team) const;
    // AllPlayers[list[i]] of the team's in-match list (FFAPlayers without a team).
    const kx_PlayerSelectorInfo* GetPlayer(Team team, int i) const;
    const kx_PlayerSelectorInfo* GetPlayerByIndex(int i) const;
    int GetPlayerID(std::string_view name) const;
    std::vector<std::string> AllPlayerStringList() const;
    // The in-match list of the team.
    const std::vector<int>& ListFor(Team team, bool inMatch) const;
    // The account owns the model (free ones always; without the shop's link, everything).
    bool IsOwned(const kx_PlayerSelectorInfo& info) const;

    void readFrom(const AssetReader& r);
};
