// The scoreboard: rows per table sorted by score (later rows above on a tie), a team change
// moving a row, spectators counted, the master's kick buttons, bots' rows, and a player who
// joined while it was closed.
#include <gtest/gtest.h>

#include "core/kx_extensions.h"
#include "match/kx_player_scoreboard.h"
#include "match/match_links.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "tests/match/match_fixture.h"

using namespace match_test;

namespace {

// Plays small rooms of networked clients and reads back what a client's scoreboard shows. A test
// starts a room, gives players a team and score through set, steps time with settle so the
// properties reach the other clients, then opens a board and compares its rows as text. A row
// reads name, kills, deaths, score, and set derives kills as score / 50, so a score of 250 shows 5
// kills. Peers are counted from 0 while rows are keyed by actor number from 1, so peer 1 owns row
// 2.
class BoardRoom : public MatchRoomTest {
  protected:
    kx_PlayerScoreboard& board(std::size_t i) {
        // Looked up inside peer i's world, because each client has its own board. The board must
        // already exist there, as the pointer is dereferenced.
        return *in(i, [] { return kx_PlayerScoreboard::Instance(); });
    }
    void set(std::size_t i, Team team, int score) {
        in(i, [&] {
            const net::Player* me = peer(i).client().localPlayer();
            kx_Extensions::SetPlayerTeam(me, team);
            // Integer division: 50 gives 1 kill and 20 gives 0. Deaths are not set, which is why
            // players' rows show 0 for them.
            peer(i).client().setPlayerProperties({{"Score", score}, {"Kills", score / 50}});
        });
    }
    std::vector<std::string> table(std::size_t i, Team t) {
        return in(i, [&] { return board(i).ReadTable(t); });
    }
    void open(std::size_t i) {
        in(i, [&] { board(i).SetActive(true, false); });
    }
    void settle() { StepSeconds(0.3f); }
};

TEST_F(BoardRoom, TeamTablesSortByScoreAndSpectatorsAreCounted) {
    configure = [](kx_GameData& d) { d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap; };
    StartRoom({"Ann", "Bob", "Cid", "Dan", "Eve", "Fay"}, MatchRoomProps("TDM"));
    set(0, Team::Team1, 100);
    set(1, Team::Team2, 300);
    set(2, Team::Team1, 250);
    set(3, Team::Team2, 50);
    settle();  // Eve and Fay have no team: spectators
    open(0);
    EXPECT_EQ(table(0, Team::Team1), (std::vector<std::string>{"Cid 5 0 250", "Ann 2 0 100"}));
    EXPECT_EQ(table(0, Team::Team2), (std::vector<std::string>{"Bob 6 0 300", "Dan 1 0 50"}));
    // Six players joined and four were given a team, which leaves two.
    EXPECT_EQ(board(0).SpectatorsCountText->text(), "<b>2</b> SPECTATORS");

    // Ann passes Cid: the property update re-sorts the open board.
    set(0, Team::Team1, 400);
    settle();
    EXPECT_EQ(table(0, Team::Team1).front(), "Ann 8 0 400");

    // Bob changes team: gone from Team2's table at the next update, in Team1's at the one after.
    set(1, Team::Team1, 300);
    settle();
    in(0, [&] { board(0).UpdateTables(); });
    EXPECT_EQ(table(0, Team::Team2), (std::vector<std::string>{"Dan 1 0 50"}));
    in(0, [&] { board(0).UpdateTables(); });
    // Bob's 300 falls between 400 and 250, so the moved row must be sorted in, not just appended.
    EXPECT_EQ(table(0, Team::Team1),
              (std::vector<std::string>{"Ann 8 0 400", "Bob 6 0 300", "Cid 5 0 250"}));
}

TEST_F(BoardRoom, KickButtonsShowOnlyToTheMasterForOthersRows) {
    configure = [](kx_GameData& d) { d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap; };
    StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM"));
    set(0, Team::Team1, 0);
    set(1, Team::Team2, 0);
    settle();
    open(0);
    open(1);
    // Looks on peer i's board for the row of peer `of`. at() throws when the row is missing, so
    // both boards are opened before this is called.
    auto kick = [&](std::size_t i, std::size_t of) {
        return in(i, [&] {
            auto& row = board(i).cachedUIBindings.at(peer(of).client().localActor());
            return row->KickButton->gameObject().activeSelf();
        });
    };
    EXPECT_TRUE(kick(0, 1));
    EXPECT_FALSE(kick(0, 0)) << "not on the master's own row";
    EXPECT_FALSE(kick(1, 0)) << "Bob is not the master";
    // Key 2 is Bob's actor number. The press must run in the master's world.
    in(0, [&] { board(0).cachedUIBindings.at(2)->KickButton->Press(); });
    // The kick has to travel to Bob's client, so his leaving is awaited instead of checked at
    // once.
    ASSERT_TRUE(Until([&] { return !peer(1).client().inRoom(); }));
}

// A bot source the test controls. Stats() hands out the vector itself, so editing stats changes
// what the board reads at its next update.
struct Bots : IMatchBots {
    std::vector<MatchBotStat> stats;
    bool BotsActive() const override { return true; }
    const std::vector<MatchBotStat>& Stats() const override { return stats; }
};

TEST_F(BoardRoom, WithoutTeamsOneTableHoldsPlayersAndBotsAndTiesPutTheLaterRowAbove) {
    configure = [](kx_GameData& d) { d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap; };
    StartRoom({"Ann", "Bob"}, MatchRoomProps("FFA"));
    Bots bots;
    bots.stats = {{"Bill", Team::All, 2, 1, 100}, {"Ron", Team::All, 0, 3, 0}};
    engine::GameObject* owner = in(0, [] { return &engine::GameObject::Create("Bots"); });
    in(0, [&] { match::Links().bots.set(&bots, owner); });
    set(0, Team::All, 100);
    set(1, Team::All, 150);
    settle();
    open(0);
    // Bill and Ann tie at 100. Bill's row goes in after the players' rows, so he stands above Ann.
    EXPECT_EQ(table(0, Team::All), (std::vector<std::string>{"Bob 3 0 150", "Bill 2 1 100",
                                                             "Ann 2 0 100", "Ron 0 3 0"}));
    bots.stats.erase(bots.stats.begin());  // Bill leaves the statistics
    // The update must also drop rows whose bot is no longer listed, not only refresh those that
    // remain.
    in(0, [&] { board(0).ForceUpdateAll(); });
    EXPECT_EQ(table(0, Team::All),
              (std::vector<std::string>{"Bob 3 0 150", "Ann 2 0 100", "Ron 0 3 0"}));
    EXPECT_TRUE(table(0, Team::Team1).empty());
}

TEST_F(BoardRoom, APlayerWhoJoinedWhileClosedHasARowWhenItOpens) {
    configure = [](kx_GameData& d) { d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap; };
    StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM"));
    set(0, Team::Team1, 0);
    set(1, Team::Team2, 0);
    settle();
    Peer& cid = Join("Cid");
    (void)cid;
    set(2, Team::Team2, 20);
    settle();
    // Cid is the third to join, so his actor number and row key are 3.
    EXPECT_EQ(board(0).cachedUIBindings.count(3), 0u) << "closed: nothing built";
    open(0);
    EXPECT_EQ(table(0, Team::Team2), (std::vector<std::string>{"Cid 0 0 20", "Bob 0 0 0"}));
    peer(2).client().leaveRoom();
    // The board stays open here, so the row must go as soon as Ann's client learns that Cid left.
    ASSERT_TRUE(Until([&] { return board(0).cachedUIBindings.count(3) == 0; }));
}

}  // namespace
