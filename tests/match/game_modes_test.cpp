// The game modes, with kills through the damage path: team deathmatch to the goal on every
// client, two simultaneous kills both counted, free for all's leader and ties, gun race to
// the last gun, capture the flag's pick-up, drop, return and capture, and the flag calls a
// client may not send.
#include <gtest/gtest.h>

#include <cctype>

#include "core/kx_extensions.h"
#include "core/properties_keys.h"
#include "match/kx_capture_of_flag.h"
#include "match/kx_flag_point.h"
#include "match/kx_free_for_all.h"
#include "match/kx_gun_race.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_room_settings.h"
#include "match/match_links.h"
#include "match/match_probe.h"
#include "match/team_scores.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/rich_text.h"
#include "platform/net/views/network_view.h"
#include "tests/match/match_fixture.h"
#include "tests/match/test_player.h"

using namespace match_test;

namespace {

class ModeRoom : public MatchRoomTest {
  protected:
    ModeRoom() {
        // Straight to the map: each test spawns its players in their teams.
        configure = [](kx_GameData& d) {
            d.useCountDownOnStart = false;
            d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
        };
    }
    kx_MatchTimeManager& clock(std::size_t i) {
        return *in(i, [] { return kx_MatchTimeManager::Instance(); });
    }
    int teamScore(std::size_t i, Team t) {
        return kx_Extensions::GetRoomScore(peer(i).client().room(), t);
    }
    int kills(std::size_t observer, std::size_t of) {
        return kx_Extensions::GetKills(
            peer(observer).client().room()->player(peer(of).client().localActor()));
    }
    bool allFinished() {
        for (std::size_t i = 0; i < size(); ++i)
            if (!clock(i).isFinish) return false;
        return true;
    }
    std::string winnerShown(std::size_t i) {
        return in(i, [] {
            const match::ProbeEvent* e =
                match::MatchProbe::Current().last(match::ProbeKind::Winner);
            return e ? e->text : std::string();
        });
    }
    void startPlaying(const std::vector<std::string>& nicks, const std::string& mode, int goal,
                      const std::vector<Team>& teams) {
        StartRoom(nicks, MatchRoomProps(mode, goal, 300));
        ASSERT_TRUE(Until([&] {
            for (std::size_t i = 0; i < size(); ++i)
                if (!clock(i).Initialized) return false;
            return true;
        }));
        SpawnAll(teams);
    }
    // "DELTA WON THIS ROUND!": the team's display name, upper-cased.
    std::string teamWon(std::size_t i, Team t) {
        std::string name = in(i, [&] { return kx_Extensions::GetTeamName(t); });
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name + " WON THIS ROUND!";
    }
    void respawn(std::size_t i, Team team) {
        in(i, [&] { return peer(i).manager().SpawnPlayer(team); });
    }
};

TEST_F(ModeRoom, TeamDeathMatchToTheGoalEndsTheRoundOnEveryClient) {
    startPlaying({"Ann", "Bob", "Cid", "Dan"}, "TDM", 3,
                 {Team::Team1, Team::Team2, Team::Team1, Team::Team2});
    Kill(0, 1);
    ASSERT_TRUE(Until([&] { return teamScore(3, Team::Team1) == 1; }));
    EXPECT_EQ(
        in(3, [] { return match::MatchProbe::Current().last(match::ProbeKind::Score)->text; }),
        in(3, [] {
            return kx_Extensions::GetTeamName(Team::Team1) + " 1 : 0 " +
                   kx_Extensions::GetTeamName(Team::Team2);
        }));
    respawn(1, Team::Team2);
    StepSeconds(0.5f);
    Kill(2, 3);
    Kill(0, 1);
    ASSERT_TRUE(Until([&] { return allFinished(); }));
    for (std::size_t i = 0; i < size(); ++i) {
        EXPECT_EQ(teamScore(i, Team::Team1), 3);
        EXPECT_EQ(winnerShown(i), teamWon(i, Team::Team1)) << peer(i).nick();
        EXPECT_EQ(in(i, [&] { return peer(i).manager().isLocalPlayerWinner(); }), i % 2 == 0);
    }
    EXPECT_GT(clock(0).CurrentTime, 250.0f) << "ended by the goal, not the clock";
}

TEST_F(ModeRoom, TwoSimultaneousKillsBothCountInTheTeamScore) {
    startPlaying({"Ann", "Bob", "Cid", "Dan"}, "TDM", 10,
                 {Team::Team1, Team::Team2, Team::Team1, Team::Team2});
    // Ann and Cid kill in the same frame; both read "rTs1" as 0 before either write lands.
    Kill(0, 1);
    Kill(2, 3);
    ASSERT_TRUE(Until([&] {
        return in(0, [] { return match::TeamScores::Current().Pending(Team::Team1); }) == 0 &&
               in(2, [] { return match::TeamScores::Current().Pending(Team::Team1); }) == 0;
    }));
    StepSeconds(0.5f);
    for (std::size_t i = 0; i < size(); ++i) EXPECT_EQ(teamScore(i, Team::Team1), 2);
}

// The bots' statistics, as the bot manager keeps them.
struct BotsDouble : IMatchBots {
    bool active = true;
    std::vector<MatchBotStat> stats;
    bool BotsActive() const override { return active; }
    const std::vector<MatchBotStat>& Stats() const override { return stats; }
};

TEST_F(ModeRoom, FreeForAllLeaderTiesGoToTheLowerActorAndTheGoalEndsTheRound) {
    startPlaying({"Ann", "Bob", "Cid"}, "FFA", 2, {Team::All, Team::All, Team::All});
    Kill(2, 0);  // Cid 1
    respawn(0, Team::All);
    StepSeconds(0.3f);
    Kill(1, 0);  // Bob 1: a tie with Cid, Bob has the lower actor number
    ASSERT_TRUE(Until([&] { return kills(2, 1) == 1 && kills(0, 2) == 1; }));
    StepSeconds(0.3f);
    for (std::size_t i = 0; i < size(); ++i)
        EXPECT_EQ(in(i, [] { return engine::FindObjectOfType<kx_FreeForAll>()->LeaderName(); }),
                  "Bob")
            << peer(i).nick();
    respawn(0, Team::All);
    StepSeconds(0.3f);
    Kill(2, 0);  // Cid 2: the goal
    ASSERT_TRUE(Until([&] { return allFinished(); }));
    for (std::size_t i = 0; i < size(); ++i) EXPECT_EQ(winnerShown(i), "CID WON THIS ROUND!");
}

TEST_F(ModeRoom, FreeForAllEndsWhenABotReachesTheGoal) {
    startPlaying({"Ann", "Bob"}, "FFA", 5, {Team::All, Team::All});
    BotsDouble bots;
    bots.stats = {{"Bill", Team::All, 2, 0, 100}, {"Ron", Team::All, 4, 1, 200}};
    engine::GameObject* owner = in(0, [] { return &engine::GameObject::Create("BotManager"); });
    in(0, [&] { match::Links().bots.set(&bots, owner); });
    Kill(1, 0);
    ASSERT_TRUE(Until([&] { return kills(0, 1) == 1; }));
    EXPECT_FALSE(clock(0).isFinish);
    bots.stats[1].Kills = 5;
    respawn(0, Team::All);
    StepSeconds(0.3f);
    Kill(1, 0);  // any kill change looks at the bots again
    ASSERT_TRUE(Until([&] { return clock(0).isFinish; }));
    auto* ffa = in(0, [] { return engine::FindObjectOfType<kx_FreeForAll>(); });
    EXPECT_EQ(in(0, [&] { return ffa->WinnerName(); }), "Ron");
    EXPECT_FALSE(in(0, [&] { return ffa->isLocalPlayerWinner(); }));
}

// The local player's gun manager: which guns it was told to equip.
struct GunsDouble : IMatchGunManager {
    std::vector<int> equipped;
    void SwitchToGun(int gunId) override { equipped.push_back(gunId); }
};

TEST_F(ModeRoom, GunRaceAdvancesOncePerKillToTheLastGun) {
    startPlaying({"Ann", "Bob"}, "GR", 0, {Team::All, Team::All});
    kx_GunRace& race = *in(0, [] { return kx_GunRace::Instance(); });
    GunsDouble guns;
    in(0, [&] { match::Links().gunManager.set(&guns, &race); });
    race.GunOrderList = {4, 7, 2};  // a short race
    in(0, [&] { race.CurrentLocalGun = 0; });
    for (int k = 1; k <= 2; ++k) {
        Kill(0, 1);
        ASSERT_TRUE(Until([&] { return kills(1, 0) == k; }));
        respawn(1, Team::All);
        StepSeconds(0.3f);
        EXPECT_EQ(race.CurrentLocalGun, k);
    }
    EXPECT_EQ(guns.equipped, (std::vector<int>{7, 2}));
    EXPECT_EQ(race.GetCurrentGun(), 2);
    // Bob's race (his own order: the default) shows Ann leading.
    EXPECT_NE(engine::ui::VisibleText(in(1, [] { return kx_GunRace::Instance()->ScoreText; }))
                  .find("Ann | 3/"),
              std::string::npos);
    Kill(0, 1);  // the last gun's kill
    ASSERT_TRUE(Until([&] { return clock(0).isFinish; }));
    EXPECT_EQ(race.CurrentLocalGun, 0) << "past the last gun the race wraps";
    EXPECT_TRUE(in(0, [&] { return race.isLocalPlayerWinner(); }));
    EXPECT_EQ(winnerShown(0), "ANN WON THIS ROUND!");
}

TEST_F(ModeRoom, GunRaceStartsAgainFromTheFirstGunWhenTheRoundResets) {
    startPlaying({"Ann", "Bob"}, "GR", 0, {Team::All, Team::All});
    kx_GunRace& race = *in(0, [] { return kx_GunRace::Instance(); });
    Kill(0, 1);
    ASSERT_TRUE(Until([&] { return race.CurrentLocalGun == 1; }));
    // A new round zeroes the counters: the race starts again from the first gun.
    in(0, [] { kx_RoomSettings::Instance()->ResetRoom(); });
    ASSERT_TRUE(Until([&] { return race.CurrentLocalGun == 0; }));
    respawn(1, Team::All);
    StepSeconds(0.3f);
    Kill(0, 1);
    ASSERT_TRUE(Until([&] { return race.CurrentLocalGun == 1; })) << "one step per kill";
}

class FlagRoom : public ModeRoom {
  protected:
    void SetUp() override {
        configure = [](kx_GameData& d) { d.useCountDownOnStart = false; };
        // The waiting room gave everyone a team; capture the flag waits for its four
        // players, then starts after a short wait and spawns them.
        StartRoom({"Ann", "Bob", "Cid", "Dan"}, MatchRoomProps("CTF", 2, 300), false);
        for (std::size_t i = 0; i < size(); ++i)
            in(i, [&] {
                kx_Extensions::SetPlayerTeam(peer(i).client().localPlayer(),
                                             i % 2 == 0 ? Team::Team1 : Team::Team2);
            });
        ASSERT_TRUE(Until([&] {
            for (const auto& [_, p] : peer(0).client().room()->players)
                if (kx_Extensions::GetPlayerTeam(&p) == Team::None) return false;
            return true;
        }));
        for (std::size_t i = 0; i < size(); ++i) peer(i).EnterMap();
        ASSERT_TRUE(Until(
            [&] {
                for (std::size_t i = 0; i < size(); ++i)
                    if (!clock(i).Initialized || !peer(i).manager().LocalPlayer) return false;
                return true;
            },
            15.0f))
            << "the match starts and spawns everyone";
        ASSERT_TRUE(Until([&] {
            for (std::size_t i = 0; i < size(); ++i)
                if (peer(i).manager().OthersActorsInScene.size() != 3) return false;
            return true;
        }));
    }
    kx_FlagPoint& flag(std::size_t i, Team t) {
        return *in(i, [&] {
            kx_CaptureOfFlag* mode = kx_CaptureOfFlag::Instance();
            return (t == Team::Team1 ? mode->Team1Flag : mode->Team2Flag).get();
        });
    }
    void moveTo(std::size_t i, engine::Vector3 at) {
        in(i, [&] { peer(i).manager().LocalPlayer->transform().setPosition(at); });
    }
    bool everywhere(Team t, FlagState s) {
        for (std::size_t i = 0; i < size(); ++i)
            if (flag(i, t).State != s) return false;
        return true;
    }
};

TEST_F(FlagRoom, WaitsForPlayersThenPlays) {
    for (std::size_t i = 0; i < size(); ++i)
        EXPECT_EQ(peer(i).manager().GameMatchState, MatchState::Playing) << peer(i).nick();
    EXPECT_TRUE(peer(3).logged("Game Mode: Capture The Flag"));
}

TEST_F(FlagRoom, PickUpDropOnDeathAndReturnHome) {
    // Bob (Team2) takes Team1's flag at its home.
    in(1, [&] { flag(1, Team::Team1).Touch(); });
    ASSERT_TRUE(Until([&] { return everywhere(Team::Team1, FlagState::PickUp); }));
    EXPECT_EQ(flag(2, Team::Team1).CarrierActor(), peer(1).client().localActor());
    moveTo(1, {5, 1, -5});
    StepSeconds(0.5f);
    EXPECT_NEAR(flag(3, Team::Team1).transform().position().x, 5.0f, 0.5f) << "follows its carrier";

    // Ann kills Bob: the master drops the flag where he fell, once.
    Kill(0, 1);
    ASSERT_TRUE(Until([&] { return everywhere(Team::Team1, FlagState::Dropped); }));
    EXPECT_FALSE(flag(2, Team::Team1).isCarried());
    EXPECT_NEAR(flag(2, Team::Team1).transform().position().x, 5.0f, 0.5f);

    // Cid (Team1) touches his own dropped flag: it goes home at once.
    in(2, [&] { flag(2, Team::Team1).Touch(); });
    ASSERT_TRUE(Until([&] { return everywhere(Team::Team1, FlagState::InHome); }));
    for (std::size_t i = 0; i < size(); ++i) EXPECT_TRUE(flag(i, Team::Team1).isHome());
}

TEST_F(FlagRoom, ADroppedFlagReturnsAfterItsTimeAndACarrierWhoLeavesDropsIt) {
    for (std::size_t i = 0; i < size(); ++i) flag(i, Team::Team2).ReturnTime = 2.0f;
    in(0, [&] { flag(0, Team::Team2).Touch(); });  // Ann takes Team2's flag
    ASSERT_TRUE(Until([&] { return everywhere(Team::Team2, FlagState::PickUp); }));
    peer(0).client().leaveRoom();  // the carrier (and master) leaves
    ASSERT_TRUE(Until([&] {
        for (std::size_t i = 1; i < size(); ++i)
            if (flag(i, Team::Team2).State != FlagState::Dropped) return false;
        return true;
    }));
    ASSERT_TRUE(Until(
        [&] {
            for (std::size_t i = 1; i < size(); ++i)
                if (flag(i, Team::Team2).State != FlagState::InHome) return false;
            return true;
        },
        4.0f));
    EXPECT_TRUE(flag(3, Team::Team2).isHome());
}

TEST_F(FlagRoom, ACaptureScoresForTheTeamAndTheCapturer) {
    in(0, [&] { flag(0, Team::Team2).Touch(); });  // Ann takes Team2's flag
    ASSERT_TRUE(Until([&] { return everywhere(Team::Team2, FlagState::PickUp); }));
    // Home with it, while her own flag is at home: a capture.
    moveTo(0, {1, 0, -18});
    ASSERT_TRUE(Until([&] { return teamScore(3, Team::Team1) == 1; }));
    EXPECT_TRUE(flag(1, Team::Team2).isHome());
    EXPECT_FALSE(flag(1, Team::Team2).isCarried());
    EXPECT_EQ(kx_Extensions::GetPlayerScore(
                  peer(3).client().room()->player(peer(0).client().localActor())),
              500);
}

TEST_F(FlagRoom, FlagCallsASenderMayNotSendAreIgnored) {
    // Bob takes Team1's flag; Dan (not the carrier) claims the capture, Cid (not the master)
    // sends it home and drops it; the flag stays with Bob everywhere.
    in(1, [&] { flag(1, Team::Team1).Touch(); });
    ASSERT_TRUE(Until([&] { return everywhere(Team::Team1, FlagState::PickUp); }));
    auto* danView =
        in(3, [&] { return flag(3, Team::Team1).gameObject().GetComponent<net::NetworkView>(); });
    auto* cidView =
        in(2, [&] { return flag(2, Team::Team1).gameObject().GetComponent<net::NetworkView>(); });
    in(3, [&] { danView->RPC("OnChangeFlagState", net::RpcTarget::AllBuffered, 2); });
    in(2, [&] {
        cidView->RPC("OnChangeFlagState", net::RpcTarget::AllBuffered, 0);
        cidView->RPC("OnDropFlag", net::RpcTarget::AllBuffered, engine::Vector3{50, 0, 50});
        cidView->RPC("OnChangeFlagState", net::RpcTarget::AllBuffered, 7);
    });
    StepSeconds(1.0f);
    for (std::size_t i = 0; i < size(); ++i) {
        EXPECT_EQ(flag(i, Team::Team1).State, FlagState::PickUp) << peer(i).nick();
        EXPECT_EQ(flag(i, Team::Team1).CarrierActor(), peer(1).client().localActor());
    }
    EXPECT_EQ(teamScore(0, Team::Team2), 0);
    EXPECT_TRUE(peer(0).logged("Ignored the flag's \"Captured\" from actor 4"));
    EXPECT_TRUE(peer(0).logged("Ignored the flag's \"InHome\" from actor 3"));
    EXPECT_TRUE(peer(0).logged("Ignored \"OnDropFlag\" from actor 3"));
    EXPECT_TRUE(peer(0).logged("state 7 is out of range"));

    // A pick-up acts for its stamped sender: Dan (Team2) asking for Team2's own flag at home
    // takes nothing.
    in(3, [&] {
        flag(3, Team::Team2)
            .gameObject()
            .GetComponent<net::NetworkView>()
            ->RPC("OnChangeFlagState", net::RpcTarget::AllBuffered, 1);
    });
    StepSeconds(0.5f);
    for (std::size_t i = 0; i < size(); ++i)
        EXPECT_EQ(flag(i, Team::Team2).State, FlagState::InHome);
}

}  // namespace

namespace {

// Capture the flag needs four players: the waiting text counts up to the real number.
TEST_F(ModeRoom, TheWaitingTextCountsTowardsTheRequiredPlayers) {
    StartRoom({"Ann", "Bob", "Cid"}, MatchRoomProps("CTF", 3, 300));
    for (std::size_t i = 0; i < size(); ++i)
        in(i, [&] {
            kx_Extensions::SetPlayerTeam(peer(i).client().localPlayer(),
                                         i % 2 == 0 ? Team::Team1 : Team::Team2);
        });
    ASSERT_TRUE(Until([&] {
        return peer(0).manager().WaitingText() == "WAITING FOR PLAYERS <b>3 OF 4</b>";
    })) << peer(0).manager().WaitingText();
    EXPECT_EQ(peer(0).manager().GameMatchState, MatchState::Waiting);
    EXPECT_FALSE(clock(0).Initialized);
}

}  // namespace
