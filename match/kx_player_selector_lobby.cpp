// The lobby's model selection: team panels, operator cards and the stored choices.
#include "match/kx_player_selector_lobby.h"

#include <algorithm>
#include <cctype>

#include "core/kx_extensions.h"
#include "match/match_hud.h"
#include "match/upper_text.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

// Fills a lobby screen with one panel per team and a window of operator cards, and writes the
// player's choices to kx_PlayerSelectorData. Enabling the lobby builds the widgets once and then
// copies the stored state into the panels. Button clicks come back to the lobby, which changes the
// store first and then redraws from it, so the panels show what was stored and not what was
// clicked. The cards are thrown away and made again each time the window is opened for a team.
void kx_PSTeamUI::Build(kx_PlayerSelectorLobby& lobby) {
    engine::GameObject& panel = gameObject();
    TeamNameText = &match::PanelText(panel, "Team");
    OperatorNameText = &match::PanelText(panel, "Operator");
    PreviewImage = &engine::ui::CreateWidget<engine::ui::Image>(panel, "Preview");
    FavUI = &engine::ui::CreatePanel(panel, "Favourite");
    FavButton = &engine::ui::CreateWidget<engine::ui::Button>(panel, "MakeFavourite");
    ShowButton = &engine::ui::CreateWidget<engine::ui::Button>(panel, "Operators");
    engine::Handle<kx_PlayerSelectorLobby> owner(&lobby);
    // The team is copied into both listeners here, so UITeam has to be set before Build; a later
    // change would alter what Show prints but not what the buttons act on.
    const Team team = UITeam;
    FavButton->onClick.AddListener([owner, team] {
        if (owner) owner->SetTeamFav(team);
    });
    ShowButton->onClick.AddListener([owner, team] {
        if (owner) owner->ShowOperators(team);
    });
}

void kx_PSTeamUI::Show(const kx_PlayerSelectorInfo& chosen, bool favourite) {
    if (auto* t = TeamNameText.get()) t->setText(match::Upper(kx_Extensions::GetTeamName(UITeam)));
    if (auto* t = OperatorNameText.get()) t->setText(match::Upper(chosen.Name));
    if (auto* p = PreviewImage.get()) p->sprite = chosen.Preview;
    if (auto* f = FavUI.get()) f->SetActive(favourite);
    // Mark and button are opposites: the favourite team shows the mark, the other team shows the
    // button that would make it the favourite.
    if (auto* b = FavButton.get()) b->gameObject().SetActive(!favourite);
}

void kx_PSOperatorUI::Build(kx_PlayerSelectorLobby& lobby) {
    engine::GameObject& card = gameObject();
    PreviewImage = &engine::ui::CreateWidget<engine::ui::Image>(card, "Preview");
    BlockedUI = &engine::ui::CreatePanel(card, "Blocked");
    SelectedUI = &engine::ui::CreatePanel(card, "Selected");
    engine::Handle<kx_PlayerSelectorLobby> owner(&lobby);
    // The button sits on the card's own object, so the listener uses the card directly; the lobby
    // is a separate object and is tested through its handle at each click.
    card.AddComponent<engine::ui::Button>().onClick.AddListener([owner, this] {
        if (owner) owner->SelectThis(*this);
    });
}

void kx_PSOperatorUI::Set(const kx_PlayerSelectorInfo& info, bool selected) {
    // The card keeps its own record because hovering and selecting read Info long after this call.
    Info = info;
    if (auto* p = PreviewImage.get()) p->sprite = info.Preview;
    const kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance();
    // A model priced 0 is never blocked and ownership is not asked for. One priced 5 is blocked
    // until IsOwned reports it, and without a data store nothing is blocked.
    isBlocked = info.Price >= 1 && data && !data->IsOwned(info);
    if (auto* b = BlockedUI.get()) b->SetActive(isBlocked);
    SetSelected(selected);
}

void kx_PSOperatorUI::SetSelected(bool selected) {
    if (auto* s = SelectedUI.get()) s->SetActive(selected);
}

void kx_PlayerSelectorLobby::Build() {
    // OnEnable calls this on every enable; without the flag a second pass would add a second set
    // of panels and another window.
    if (built_) return;
    built_ = true;
    engine::GameObject& root = gameObject();
    for (int i = 0; i < 2; ++i) {
        engine::GameObject& panel = engine::ui::CreatePanel(root, i == 0 ? "Team1" : "Team2");
        kx_PSTeamUI& team = panel.AddComponent<kx_PSTeamUI>();
        // Must come before team.Build, which copies UITeam into the click listeners.
        team.UITeam = i == 0 ? Team::Team1 : Team::Team2;
        team.Build(*this);
        TeamsUI[i] = &team;
    }
    engine::GameObject& window = engine::ui::CreatePanel(root, "Operators");
    OperatorsWindow = &window;
    HeaderTeamText = &match::PanelText(window, "HeaderTeam");
    HeaderNameText = &match::PanelText(window, "HeaderName");
    HeaderPreview = &engine::ui::CreateWidget<engine::ui::Image>(window, "HeaderPreview");
    ListPanel = &engine::ui::CreatePanel(window, "List");
    window.SetActive(false);
}

void kx_PlayerSelectorLobby::OnEnable() {
    Build();
    RefreshTeams();
}

// Reads the store and never writes it, so it can be called after any change. Without a store the
// panels keep what they last showed.
void kx_PlayerSelectorLobby::RefreshTeams() {
    const kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance();
    if (!data) return;
    const Team favourite = data->GetFavoriteTeam();
    for (kx_PSTeamUI* panel : TeamsUI) {
        if (!panel) continue;
        // The choice is also kept in Team1PlayerInfo or Team2PlayerInfo, which stay empty until
        // the first refresh that finds a store.
        kx_PlayerSelectorInfo chosen = data->GetSelectedPlayerFromTeam(panel->UITeam);
        (panel->UITeam == Team::Team1 ? Team1PlayerInfo : Team2PlayerInfo) = chosen;
        panel->Show(chosen, panel->UITeam == favourite);
    }
}

void kx_PlayerSelectorLobby::header(const kx_PlayerSelectorInfo& info) {
    if (auto* t = HeaderTeamText.get())
        t->setText(match::Upper(kx_Extensions::GetTeamName(info.team)));
    if (auto* t = HeaderNameText.get()) t->setText(match::Upper(info.Name));
    if (auto* p = HeaderPreview.get()) p->sprite = info.Preview;
}

void kx_PlayerSelectorLobby::ShowOperators(Team team) {
    const kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance();
    if (!data) return;
    // Remembered so that OnPointerExitCard knows whose stored choice to put back in the header.
    shownTeam = team;
    // Cards from the previous opening are destroyed before the list is emptied, as the handles in
    // it are how they are found.
    for (auto& c : cards)
        if (kx_PSOperatorUI* card = c.get()) engine::Destroy(card->gameObject());
    cards.clear();
    const int chosen = data->GetSelectedPlayerFromTeam(team).ID;
    for (const kx_PlayerSelectorInfo& info : data->GetPlayerList(team)) {
        // ListPanel is dereferenced without a test, so Build must have run before this method is
        // called.
        engine::GameObject& go = engine::ui::CreatePanel(*ListPanel, "Operator");
        kx_PSOperatorUI& card = go.AddComponent<kx_PSOperatorUI>();
        // Build comes before Set, because Set writes through the widget handles that Build fills.
        card.Build(*this);
        card.Set(info, info.ID == chosen);
        cards.emplace_back(&card);
    }
    header(data->GetSelectedPlayerFromTeam(team));
    if (auto* w = OperatorsWindow.get()) w->SetActive(true);
}

void kx_PlayerSelectorLobby::OnPointerEnterCard(const kx_PSOperatorUI& card) { header(card.Info); }

// Asks the store again instead of remembering a card, so after a selection the header returns to
// the new choice.
void kx_PlayerSelectorLobby::OnPointerExitCard() {
    if (const kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance())
        header(data->GetSelectedPlayerFromTeam(shownTeam));
}

void kx_PlayerSelectorLobby::SelectThis(kx_PSOperatorUI& card) {
    if (card.isBlocked) return;
    kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance();
    if (!data) return;
    // Stored before RefreshTeams, which reads the choice back from the store.
    data->SetTeamOperator(card.Info.ID, card.Info.team);
    header(card.Info);
    RefreshTeams();
    // Compares addresses, so the chosen card is marked and the previous one loses its mark in the
    // same pass.
    for (auto& c : cards)
        if (kx_PSOperatorUI* other = c.get()) other->SetSelected(other == &card);
}

void kx_PlayerSelectorLobby::SetTeamFav(Team team) {
    if (kx_PlayerSelectorData* data = kx_PlayerSelectorData::Instance())
        data->SetFavoriteTeam(team);
    // Redraws both panels, since the team that was the favourite has to lose its mark as well.
    RefreshTeams();
}
