// The model selector: stored choices and their fall-backs, the asset's refusals, the
// in-match cards (first spawn, reuse, team change, a locked card), and the lobby's window.
#include <gtest/gtest.h>

#include "match/kx_player_selector.h"
#include "match/kx_player_selector_data.h"
#include "match/kx_player_selector_lobby.h"
#include "match/match_links.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/resources.h"
#include "platform/engine/ui/text.h"
#include "platform/net/views/network_view.h"
#include "tests/match/match_fixture.h"

using namespace match_test;

namespace {

// The account's purchases, as the shop knows them.
struct ShopDouble : IMatchShop {
    // The tests change this list after handing the double over by address, so a purchase shows at
    // the next question without setting the shop again.
    std::vector<int> owned;
    bool OwnsPlayerSkin(int id) const override {
        return std::find(owned.begin(), owned.end(), id) != owned.end();
    }
};

// Member order matters: the scope must be open before Instance() is called, and it closes before
// the world is destroyed, since members are destroyed in reverse order.
class SelectorData : public ::testing::Test {
  protected:
    engine::World world{engine::WorldOptions::ForTest("selector")};
    engine::World::Scope scope{world};
    kx_PlayerSelectorData& data = *kx_PlayerSelectorData::Instance();
    ShopDouble shop;
    // The object passed as the owner along with the shop when a test sets the link.
    engine::GameObject& shopOwner = engine::GameObject::Create(world, "Shop");
    std::string chosen(Team t) { return data.GetSelectedPlayerFromTeam(t).Name; }
};

TEST_F(SelectorData, StoredChoicesAndTheirFallBacks) {
    EXPECT_EQ(chosen(Team::Team1), "Delta Operator") << "nothing stored: the first model";
    EXPECT_EQ(chosen(Team::Team2), "Delta Operator");
    EXPECT_EQ(data.GetFavoriteTeam(), Team::Team1);
    data.SetTeamOperator(4, Team::Team2);
    data.SetTeamOperator(2, Team::Team1);
    EXPECT_EQ(chosen(Team::Team2), "Reaper Raider") << "without the shop nothing is locked";
    // Team::All and Team::None have no stored model of their own, so the favourite team's choice
    // stands in: Team1 here, Team2 after the change below.
    EXPECT_EQ(chosen(Team::All), "Delta Ranger") << "the favourite team's choice";
    data.SetFavoriteTeam(Team::Team2);
    EXPECT_EQ(chosen(Team::None), "Reaper Raider");

    // Another account on this device bought them: this one gets the team's first free model.
    match::Links().shop.set(&shop, &shopOwner);
    EXPECT_EQ(chosen(Team::Team2), "Reaper Operator");
    // Model 2 is stored for Team1 but not owned either, so this team falls back as well.
    EXPECT_EQ(chosen(Team::Team1), "Delta Operator");
    // Once model 4 is owned, the earlier choice is back without being stored again: the fall-back
    // answers the question but leaves the stored value alone.
    shop.owned = {4};
    EXPECT_EQ(chosen(Team::Team2), "Reaper Raider");

    // Written straight to the preferences, past SetTeamOperator, to imitate a stale or damaged
    // value.
    engine::PlayerPrefs::SetInt("korvo.operatorsTeam1", 99);  // no such model
    EXPECT_EQ(data.GetTeamOperatorID(Team::Team1), 0);
    engine::PlayerPrefs::SetInt("korvo.operators.favteam", 7);
    // The value 7 is no team, so the answer is Team1 even though Team2 was the favourite before.
    EXPECT_EQ(data.GetFavoriteTeam(), Team::Team1);
}

TEST_F(SelectorData, ListsAndLookUps) {
    auto team1 = data.GetPlayerList(Team::Team1);
    ASSERT_EQ(team1.size(), 3u);
    // The ID is not the position in the team's list: the second entry of Team1 is model 2.
    EXPECT_EQ(team1[1].ID, 2);
    EXPECT_EQ(team1[1].team, Team::Team1);
    EXPECT_EQ(data.GetPlayer(Team::All, 5)->Name, "Reaper Phantom") << "the free-for-all list";
    // Model 3 exists, but in Team1's list. The lookup is limited to the team asked for and gives
    // null instead of another team's model.
    EXPECT_EQ(data.GetPlayer(Team::Team2, 3), nullptr);
    EXPECT_EQ(data.GetPlayerID("Delta Ghost"), 3);
    // Unknown names give -1, because 0 is the ID of a real model.
    EXPECT_EQ(data.GetPlayerID("Nobody"), -1);
    EXPECT_EQ(data.AllPlayerStringList().size(), 6u);
}

// Each case breaks one rule and expects the message to name the place. In the second, AllPlayers
// has one entry, so 0 is valid and 3, at index 1, is refused as "/Team2Players/1".
TEST(SelectorAsset, AnEmptyModelListOrAnUnknownModelIsRefusedNamingTheList) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"AllPlayers": [], "Team1Players": []})", "/AllPlayers: the list of models is empty"},
        {R"({"AllPlayers": [{"Name": "A"}], "Team2Players": [0, 3]})",
         "/Team2Players/1: model 3 is not in AllPlayers"},
        {R"({"AllPlayers": [{"Name": "A"}], "FFAPlayers": [-1]})", "/FFAPlayers/0"},
        {R"({"AllPlayers": [{"Name": "A"}], "PlayerSelectorMode": "Sometimes"})",
         "expected InMatch or InLobby"},
    };
    for (const Case& c : cases) {
        // A plain try block instead of EXPECT_THROW, because the text of the error is checked too.
        // The line after the call is reached only when the bad asset was accepted.
        try {
            kx_PlayerSelectorData::FromJson(nlohmann::json::parse(c.json), "PlayerSelector.json");
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const engine::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

class InMatchSelection : public MatchRoomTest {
  protected:
    ShopDouble shop;
    // The configuration must be set before StartRoom, which applies it to each peer. The selector
    // mode and the shop are set afterwards inside Ann's world, since both are reached through that
    // world's own instances; the shop link's owner is her match manager.
    void SetUp() override {
        configure = [](kx_GameData& d) { d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap; };
        StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM"));
        in(0, [&] {
            kx_PlayerSelectorData::Instance()->PlayerSelectorMode = PSType::InMatch;
            match::Links().shop.set(&shop, &peer(0).manager());
        });
    }
    kx_PlayerSelector& selector() {
        return *in(0, [] { return kx_PlayerSelector::Instance(); });
    }
    // The index refers to the list as it stands now. A selection shrinks the list to one card,
    // after which at() throws for index 1 instead of reading past the end.
    kx_PlayerSelectorUI& card(std::size_t i) { return *selector().cacheList.at(i).get(); }
    // An empty string means that no local player has spawned yet.
    std::string spawnedPrefab() {
        auto& m = peer(0).manager();
        return m.LocalPlayer ? m.LocalPlayer->GetComponent<net::NetworkView>()->prefabName() : "";
    }
};

TEST_F(InMatchSelection, TheFirstSpawnOpensTheCardsAndLaterSpawnsReuseTheChoice) {
    // False means that no player was spawned: the cards were opened instead and the spawn waits
    // for a selection.
    EXPECT_FALSE(in(0, [&] { return peer(0).manager().SpawnPlayer(Team::Team2); }));
    EXPECT_TRUE(selector().isOpen());
    ASSERT_EQ(selector().cacheList.size(), 3u) << "Team2's models";
    EXPECT_FALSE(card(0).isLocked());
    EXPECT_TRUE(card(1).isLocked()) << "a paid model not bought";
    EXPECT_EQ(card(0).PlayerNameText->text(), "<b>NAME:</b> REAPER OPERATOR");

    in(0, [&] { card(1).Select(); });  // locked: nothing happens
    // As long as the wait after the valid selection below, so a delayed spawn from the locked card
    // would show up by now.
    StepSeconds(1.2f);
    EXPECT_TRUE(selector().isOpen());
    EXPECT_EQ(spawnedPrefab(), "");

    in(0, [&] { card(0).Select(); });
    EXPECT_EQ(selector().cacheList.size(), 1u) << "the other cards go at once";
    StepSeconds(1.2f);
    EXPECT_FALSE(selector().isOpen());
    EXPECT_EQ(spawnedPrefab(), "PlayerTeam2");
    EXPECT_TRUE(selector().isSelected);

    EXPECT_TRUE(in(0, [&] { return peer(0).manager().SpawnPlayer(Team::Team2); }));
    EXPECT_FALSE(selector().isOpen()) << "the choice is reused";
    // Set by hand in place of the menu's team change. Without it the earlier choice would be
    // reused, as the spawn just above shows.
    selector().isChangeOfTeam = true;
    EXPECT_FALSE(in(0, [&] { return peer(0).manager().SpawnPlayer(Team::Team1); }));
    EXPECT_TRUE(selector().isOpen()) << "a team change asks again";
    EXPECT_EQ(selector().SelectTeam, Team::Team1);
}

class LobbySelection : public SelectorData {
  protected:
    // Built in a member initialiser, after the base class has opened the world's scope, so the
    // component is added with its world current. The test can then read TeamsUI at once.
    kx_PlayerSelectorLobby& lobby = [this]() -> kx_PlayerSelectorLobby& {
        engine::GameObject& go = engine::GameObject::Create(world, "Lobby");
        return go.AddComponent<kx_PlayerSelectorLobby>();
    }();
    kx_PSOperatorUI& card(std::size_t i) { return *lobby.cards.at(i).get(); }
};

TEST_F(LobbySelection, TheWindowMarksTheChoiceBlocksUnboughtModelsAndStoresANewChoice) {
    match::Links().shop.set(&shop, &shopOwner);
    EXPECT_EQ(lobby.TeamsUI[0]->OperatorNameText->text(), "DELTA OPERATOR");
    EXPECT_TRUE(lobby.TeamsUI[0]->FavUI->activeSelf());
    EXPECT_FALSE(lobby.TeamsUI[1]->FavUI->activeSelf());
    lobby.ShowOperators(Team::Team1);
    ASSERT_EQ(lobby.cards.size(), 3u);
    EXPECT_TRUE(card(0).SelectedUI->activeSelf());
    // Nothing is bought yet, so the third card, model 3, is blocked.
    EXPECT_TRUE(card(2).isBlocked);
    lobby.SelectThis(card(2));
    EXPECT_EQ(data.GetTeamOperatorID(Team::Team1), 0) << "a blocked card does nothing";
    shop.owned = {3};
    // The cards are shown again after the purchase, and card(2) is looked up afresh, so the
    // selection below works on the current card and not on one from the earlier display.
    lobby.ShowOperators(Team::Team1);
    lobby.SelectThis(card(2));
    EXPECT_EQ(data.GetTeamOperatorID(Team::Team1), 3);
    // Selecting moves the mark within the open window: the new card gains it and the old one loses
    // it, with no further ShowOperators call.
    EXPECT_TRUE(card(2).SelectedUI->activeSelf());
    EXPECT_FALSE(card(0).SelectedUI->activeSelf());
    EXPECT_EQ(lobby.TeamsUI[0]->OperatorNameText->text(), "DELTA GHOST");
    // There is one favourite, so marking Team2 must also clear the mark on Team1.
    lobby.SetTeamFav(Team::Team2);
    EXPECT_TRUE(lobby.TeamsUI[1]->FavUI->activeSelf());
    EXPECT_FALSE(lobby.TeamsUI[0]->FavUI->activeSelf());
}

}  // namespace
