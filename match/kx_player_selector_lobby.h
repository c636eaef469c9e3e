// The lobby's model selection: one panel per team with its stored model and the favourite
// mark, a window of operator cards for a team, and the choice stored for later matches.
// Paid models the account has not bought are shown blocked and cannot be chosen.
#pragma once

#include <optional>
#include <vector>

#include "core/enums.h"
#include "match/kx_player_selector_data.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class Text;
class Image;
class Button;
}  // namespace engine::ui
class kx_PlayerSelectorLobby;

// One team's panel: its name, its model's name and preview, the favourite mark.
class kx_PSTeamUI : public engine::Behaviour {
  public:
    Team UITeam = Team::Team1;
    engine::Handle<engine::ui::Text> TeamNameText, OperatorNameText;
    engine::Handle<engine::ui::Image> PreviewImage;
    engine::Handle<engine::GameObject> FavUI;
    engine::Handle<engine::ui::Button> FavButton, ShowButton;

    void Build(kx_PlayerSelectorLobby& lobby);
    void Show(const kx_PlayerSelectorInfo& chosen, bool favourite);
};

// One operator card of the lobby's window.
class kx_PSOperatorUI : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Image> PreviewImage;
    engine::Handle<engine::GameObject> BlockedUI, SelectedUI;
    bool isBlocked = false;
    kx_PlayerSelectorInfo Info;

    void Build(kx_PlayerSelectorLobby& lobby);
    void Set(const kx_PlayerSelectorInfo& info, bool selected);
    void SetSelected(bool selected);
};

class kx_PlayerSelectorLobby : public engine::Behaviour {
  public:
    kx_PSTeamUI* TeamsUI[2] = {nullptr, nullptr};  // element 0 for Team1
    engine::Handle<engine::GameObject> OperatorsWindow, ListPanel;
    engine::Handle<engine::ui::Text> HeaderTeamText, HeaderNameText;
    engine::Handle<engine::ui::Image> HeaderPreview;
    std::optional<kx_PlayerSelectorInfo> Team1PlayerInfo, Team2PlayerInfo;
    Team shownTeam = Team::Team1;
    std::vector<engine::Handle<kx_PSOperatorUI>> cards;

    // Builds the panels and the window under this object.
    void Build();
    void RefreshTeams();
    void ShowOperators(Team team);
    // Pointing at a card shows it in the header; leaving it shows the chosen one again.
    void OnPointerEnterCard(const kx_PSOperatorUI& card);
    void OnPointerExitCard();
    // Chooses the card for its team; a blocked card does nothing.
    void SelectThis(kx_PSOperatorUI& card);
    void SetTeamFav(Team team);

  protected:
    void OnEnable() override;

  private:
    void header(const kx_PlayerSelectorInfo& info);
    bool built_ = false;
};
