// The bots of one room on the in-process room service: every slot filled, the tables equal on
// every client after each change, copies that follow the master's bots, kills counted once
// both ways, respawns as new objects, a late joiner, players taking and freeing slots, the
// master leaving and the next one taking over, forged calls, and free for all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "bots/bot_probe.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "core/kx_extensions_net.h"
#include "match/kx_game_manager.h"
#include "match/kx_player_scoreboard.h"
#include "match/match_probe.h"
#include "platform/engine/game_object.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/net/views/network_view.h"
#include "tests/bots/bot_room.h"
#include "weapons/kx_shot_probe.h"

namespace bots_test {
namespace {

using Room = BotRoom;

TEST_F(Room, EverySlotIsFilledAndCopiesFollowTheMastersBots) {
    ThreePlayers();
    kx_AIMananger* m = manager("Ann");
    ASSERT_EQ(m->Team1PlayersSlots.size(), 4u);
    ASSERT_EQ(m->Team2PlayersSlots.size(), 4u);
    EXPECT_EQ(m->BotsStatistics.size(), 5u);  // 8 slots, 3 players
    std::set<std::string> names;
    for (const BotsStats& s : m->BotsStatistics) names.insert(s.Name);
    EXPECT_EQ(names.size(), m->BotsStatistics.size());
    // The bots walk; the copies stay with them.
    float worst = 0;
    for (int second = 0; second < 12; ++second) {
        StepFor(1.0f);
        worst = std::max({worst, WorstCopy("Ben"), WorstCopy("Cid")});
    }
    EXPECT_LT(worst, 0.5f);
    float moved = 0;
    for (kx_AIShooterAgent* b : bots("Ann")) moved += b->Agent->velocity().magnitude();
    EXPECT_GT(moved, 0.0f);
    EXPECT_TRUE(TablesAgree());
}

TEST_F(Room, KillsBothWaysAreCountedOnceAndARespawnIsANewObject) {
    ThreePlayers();
    StepFor(8.0f);  // past the players' spawn protection
    const std::string x = AnyBotOf(Team::Team2);
    ASSERT_FALSE(x.empty());
    const int oldView = ViewOf("Ann", x);
    PlayerHitsBot("Cid", x, 150);
    ASSERT_TRUE(Until([&] { return !AliveAnywhere(x); }, 3.0f));
    ASSERT_TRUE(Until([&] { return Kills("Cid") == 1 && TablesAgree(); }, 3.0f))
        << TablesAgree().message();
    for (const std::string& nick : InRoom()) {
        EXPECT_EQ(Deaths(nick, x), 1) << nick;
        EXPECT_EQ(Feed(nick, {"Cid", x}), 1) << nick;
    }
    EXPECT_EQ(Kills("Ann"), 0);
    // Back after the respawn time, as a new object everywhere.
    ASSERT_TRUE(Until([&] { return bot("Ben", x) && bot("Cid", x) && bot("Ann", x); }, 7.0f));
    const int newView = ViewOf("Ann", x);
    EXPECT_NE(newView, oldView);
    for (const std::string& nick : InRoom()) EXPECT_EQ(ViewOf(nick, x), newView) << nick;
    EXPECT_TRUE(Until([&] { return TablesAgree(); }, 2.0f)) << TablesAgree().message();

    // A bot kills a player: counted once, on the master, and shared.
    const std::string y = AnyBotOf(Team::Team2);
    BotHitsPlayer(y, "Cid", 150);

    ASSERT_TRUE(Until([&] { return client("Cid").player() == nullptr; }, 3.0f));
    ASSERT_TRUE(
        Until([&] { return TablesAgree() && manager("Ben")->FindStats(y)->Kills == 1; }, 3.0f))
        << TablesAgree().message();
    EXPECT_EQ(manager("Ann")->FindStats(y)->Kills, 1);
    StepFor(1.0f);
    EXPECT_EQ(manager("Ann")->FindStats(y)->Kills, 1);
    for (const std::string& nick : InRoom()) EXPECT_EQ(Feed(nick, {y, "Cid"}), 1) << nick;
}

// A scoreboard on screen follows the players' and the room's properties by itself; a bot's
// death only changes the bots' tables, and the board must show it at once, on every client.
TEST_F(Room, AScoreboardOnScreenShowsABotsNewDeathAtOnce) {
    ThreePlayers();
    StepFor(8.0f);
    const std::string x = AnyBotOf(Team::Team2);
    ASSERT_FALSE(x.empty());
    for (const std::string& nick : InRoom())
        In(nick, [] { kx_PlayerScoreboard::Instance()->SetActive(true, false); });
    StepFor(0.5f);
    const std::string m = master();
    In(m, [&] { manager(m)->SetBotDeath(x); });
    ASSERT_TRUE(Until([&] { return TablesAgree() && Deaths("Cid", x) == 1; }, 3.0f))
        << TablesAgree().message();
    for (const std::string& nick : InRoom()) {
        const auto rows =
            In(nick, [] { return kx_PlayerScoreboard::Instance()->ReadTable(Team::Team2); });
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
            return r.rfind(x + " ", 0) == 0;
        });
        ASSERT_NE(row, rows.end()) << nick;
        EXPECT_EQ(*row, x + " 0 1 0") << nick;
    }
}

TEST_F(Room, ALateJoinerGetsTablesHealthAndCorpsesThenTakesABotsSlot) {
    ThreePlayers(RoomConfig{}.with(8.0f));
    StepFor(8.0f);
    const std::string hurt = AnyBotOf(Team::Team2);
    PlayerHitsBot("Cid", hurt, 30);
    std::string dead;
    for (kx_AIShooterAgent* b : bots("Ann"))
        if (b->AITeam == Team::Team2 && b->AIName() != hurt &&
            manager("Ann")->FindStats(b->AIName()))
            dead = b->AIName();
    ASSERT_FALSE(dead.empty());
    PlayerHitsBot("Cid", dead, 150);
    StepFor(6.0f);  // the corpse still lies on the master, gone on the others
    EXPECT_TRUE(ObjectOn("Ann", dead));
    EXPECT_FALSE(ObjectOn("Ben", dead));

    ASSERT_TRUE(Join("Dee"));
    StepFor(0.3f);
    EXPECT_FALSE(ObjectOn("Dee", dead)) << "an old death's body goes at once";
    ASSERT_TRUE(Until([&] { return TablesAgree(); }, 3.0f)) << TablesAgree().message();
    kx_AIShooterAgent* seen = bot("Dee", hurt);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->AIHealth->Health, 70);
    EXPECT_EQ(In("Dee", [] { return kx_BotProbe::Dropped(); }), 0);

    // Dee takes a team 2 bot's slot: that bot leaves the tables but fights on to its death.
    const std::size_t before = manager("Ann")->BotsStatistics.size();
    ASSERT_TRUE(Spawn("Dee", Team::Team2, {-4, 1.1f, 17}));
    ASSERT_TRUE(Until(
        [&] { return manager("Ann")->BotsStatistics.size() == before - 1 && TablesAgree(); }, 3.0f))
        << TablesAgree().message();
    const std::string lastLife = manager("Ann")->lastLifeBots.back();
    ASSERT_NE(bot("Ann", lastLife), nullptr);
    EXPECT_EQ(EmptySlots(), 0);
    PlayerHitsBot("Cid", lastLife, 150);
    ASSERT_TRUE(
        Until([&] { return !ObjectOn("Ann", lastLife) && !ObjectOn("Dee", lastLife); }, 8.0f));
    StepFor(9.0f);  // longer than a respawn: it never comes back
    EXPECT_FALSE(ObjectOn("Ann", lastLife));
    EXPECT_TRUE(TablesAgree());
}

TEST_F(Room, APlayerWhoLeavesIsReplacedByANewBotWithAFeedLine) {
    ThreePlayers();
    std::set<std::string> before;
    for (const BotsStats& s : manager("Ann")->BotsStatistics) before.insert(s.Name);
    Leave("Cid");
    ASSERT_TRUE(
        Until([&] { return manager("Ann")->BotsStatistics.size() == before.size() + 1; }, 3.0f));
    std::string fresh;
    for (const BotsStats& s : manager("Ann")->BotsStatistics)
        if (!before.count(s.Name)) fresh = s.Name;
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(manager("Ann")->FindStats(fresh)->Team, Team::Team1);
    ASSERT_TRUE(Until([&] { return TablesAgree(); }, 3.0f)) << TablesAgree().message();
    EXPECT_EQ(EmptySlots(), 0);
    for (const char* nick : {"Ann", "Ben"})
        EXPECT_TRUE(Until([&] { return Feed(nick, {fresh + " has joined to "}) == 1; }, 2.0f))
            << nick;
}

TEST_F(Room, WhenTheMasterLeavesTheNextOneTakesEveryBotOver) {
    ThreePlayers(RoomConfig{}.with(8.0f));
    StepFor(8.0f);
    // One bot died long enough ago that its body is gone on the others; one just now.
    const std::string longDead = AnyBotOf(Team::Team1);
    PlayerHitsBot("Ben", longDead, 150);
    StepFor(6.0f);
    const int longDeadView = In("Ann", [&] { return manager("Ann")->FindStats(longDead)->ViewID; });
    const std::string justDead = AnyBotOf(Team::Team1);
    PlayerHitsBot("Ben", justDead, 150);
    StepFor(0.5f);

    Leave("Ann");
    ASSERT_TRUE(Until([&] { return master() == "Ben"; }, 3.0f));
    kx_AIMananger* m = manager("Ben");
    ASSERT_TRUE(Until([&] { return TablesAgree() && EmptySlots() == 0; }, 3.0f))
        << TablesAgree().message();
    // No bot twice in the lists, whatever the callbacks' order; a second take-over changes nothing.
    const auto counts = [&] {
        return std::make_pair(m->AllBots.size(), m->AllBotsTransforms.size());
    };
    const auto first = counts();
    In("Ben", [&] { m->OnMasterClientSwitched(*client("Ben").client().localPlayer()); });
    EXPECT_EQ(counts(), first);
    std::set<kx_AIShooter*> unique;
    for (const auto& h : m->AllBots) unique.insert(h.get());
    EXPECT_EQ(unique.size(), m->AllBots.size());
    // Names stay unique: none the new master hands out is in use.
    std::set<std::string> names;
    for (const BotsStats& s : m->BotsStatistics) EXPECT_TRUE(names.insert(s.Name).second) << s.Name;
    for (const std::string& n : m->BotsNames) EXPECT_FALSE(names.count("BOT " + n)) << n;

    // Both dead bots come back under their names; the old body is destroyed everywhere.
    ASSERT_TRUE(Until([&] { return bot("Ben", longDead) && bot("Ben", justDead); }, 10.0f));
    EXPECT_FALSE(In("Ben", [&] { return client("Ben").client().object(longDeadView) != nullptr; }));
    ASSERT_TRUE(
        Until([&] { return bot("Cid", longDead) && bot("Cid", justDead) && TablesAgree(); }, 3.0f));
    // The bots move under the new master, and the copies follow.
    std::map<std::string, engine::Vector3> at;
    for (kx_AIShooterAgent* b : bots("Ben")) at[b->AIName()] = b->transform().position();
    float worst = 0;
    for (int i = 0; i < 6; ++i) {
        StepFor(1.0f);
        worst = std::max(worst, WorstCopy("Cid"));
    }
    EXPECT_LT(worst, 0.5f);
    float moved = 0;
    for (kx_AIShooterAgent* b : bots("Ben"))
        if (at.count(b->AIName()))
            moved += engine::Vector3::Distance(at[b->AIName()], b->transform().position());
    EXPECT_GT(moved, 1.0f);
}

TEST_F(Room, ForgedBotCallsFromAPlayerChangeNothing) {
    ThreePlayers();
    StepFor(2.0f);
    const std::string x = AnyBotOf(Team::Team2);
    const std::string stats = manager("Ann")->GetCompiledBotsData();
    const int droppedBefore = In("Ben", [] { return kx_BotProbe::Dropped(); });
    In("Cid", [&] {
        kx_AIShooterAgent* b = bot("Cid", x);
        net::NetworkView* botView = b->nexoView();
        net::NetworkView* managerView = manager("Cid")->View();
        const int annView = In("Ann", [] { return kx_GameManager::LocalPlayerViewID(); });
        managerView->RPC("SyncBotStat", net::RpcTarget::Others, x, 0, std::uint8_t(0));
        managerView->RPC("SyncAllBotsStats", net::RpcTarget::Others, std::string(), 0);
        botView->RPC("RpcDoDamage", net::RpcTarget::AllViaServer, 500, std::string("Rifle"),
                     engine::Vector3{}, botView->viewID(), true, false, 0);
        botView->RPC("RpcDoDamage", net::RpcTarget::AllViaServer, 500, std::string("Rifle"),
                     engine::Vector3{}, annView, false, false, 0);
        botView->RPC("RpcDoDamage", net::RpcTarget::AllViaServer, -50, std::string("Rifle"),
                     engine::Vector3{}, kx_GameManager::LocalPlayerViewID(), false, false, 0);
        botView->RPC("RPCShooterBot", net::RpcTarget::Others,
                     net::NetTable{{"type", std::uint8_t(0)}, {"instant", true}});
        botView->RPC("SyncAIWeapon", net::RpcTarget::Others, 99);
        botView->RPC("RpcSync", net::RpcTarget::Others, 1);
    });
    StepFor(1.0f);
    EXPECT_EQ(manager("Ann")->GetCompiledBotsData(), stats);
    EXPECT_TRUE(TablesAgree());
    for (const char* nick : {"Ann", "Ben"}) {
        kx_AIShooterAgent* b = bot(nick, x);
        ASSERT_NE(b, nullptr) << nick;
        EXPECT_EQ(b->AIHealth->Health, 100) << nick;
    }
    EXPECT_GE(In("Ben", [] { return kx_BotProbe::Dropped(); }) - droppedBefore, 8);
}

TEST_F(Room, OnlyARealTeamTakesASlotAndATeamChangeFreesIt) {
    Open();
    ASSERT_TRUE(Join("Ann"));
    ASSERT_TRUE(Join("Ben"));
    StepFor(0.5f);
    EXPECT_EQ(manager("Ann")->BotsStatistics.size(), 8u);
    // Entering the map writes "Team" "None" first: no slot goes for it.
    for (const char* nick : {"Ann", "Ben"})
        In(nick, [&] {
            kx_ExtensionsNet::SetPlayerTeam(client(nick).client().localPlayer(), Team::None);
        });
    StepFor(0.5f);
    EXPECT_EQ(manager("Ann")->BotsStatistics.size(), 8u);
    ASSERT_TRUE(Spawn("Ben", Team::Team1, {0, 1.1f, -17}));
    ASSERT_TRUE(Until([&] { return InSlot("Ben"); }, 3.0f));
    ASSERT_TRUE(
        Until([&] { return manager("Ann")->BotsStatistics.size() == 7 && TablesAgree(); }, 3.0f));
    // A change of team frees the old slot, which a new bot takes.
    In("Ben",
       [&] { kx_ExtensionsNet::SetPlayerTeam(client("Ben").client().localPlayer(), Team::Team2); });
    kx_AIMananger* m = manager("Ann");
    ASSERT_TRUE(
        Until([&] { return m->Team2PlayersSlots[0].Player == "Ben" && TablesAgree(); }, 3.0f))
        << TablesAgree().message();
    EXPECT_EQ(EmptySlots(), 0);
    int team1Players = 0, team2Players = 0;
    for (const PlayersSlots& s : m->Team1PlayersSlots) team1Players += s.Player == "Ben";
    for (const PlayersSlots& s : m->Team2PlayersSlots) team2Players += s.Player == "Ben";
    EXPECT_EQ(team1Players, 0);
    EXPECT_EQ(team2Players, 1);
    EXPECT_EQ(m->BotsStatistics.size(), 7u);
    EXPECT_TRUE(Until([&] { return Feed("Ben", {" has joined to "}) == 1; }, 2.0f));
}

TEST_F(Room, ARefusedRespawnDropsTheRecordOnEveryClient) {
    ThreePlayers();
    StepFor(8.0f);
    const std::string x = AnyBotOf(Team::Team2);
    kx_AIMananger* m = manager("Ann");
    // Its slot has gone (a table the master rebuilt): no respawn can place it.
    for (PlayersSlots& s : m->Team2PlayersSlots)
        if (s.Bot == x) s.Bot = "BOT Elsewhere";
    PlayerHitsBot("Cid", x, 150);
    ASSERT_TRUE(Until([&] { return !m->FindStats(x); }, 8.0f));
    EXPECT_TRUE(Until(
        [&] { return !manager("Ben")->FindStats(x) && !manager("Cid")->FindStats(x); }, 2.0f));
}

TEST_F(Room, FreeForAllPutsEverySlotInOneTeamOfAll) {
    RoomConfig ffa;
    ffa.mode = GameMode::FFA;
    ffa.maxPlayers = 6;
    Open(ffa);
    ASSERT_TRUE(Join("Ann"));
    ASSERT_TRUE(Join("Ben"));
    ASSERT_TRUE(Spawn("Ann", Team::All, {-17, 1.1f, -17}));
    ASSERT_TRUE(Spawn("Ben", Team::All, {17, 1.1f, 17}));
    ASSERT_TRUE(Until([&] { return InSlot("Ann") && InSlot("Ben"); }, 3.0f));
    ASSERT_TRUE(Until([&] { return TablesAgree() && EmptySlots() == 0; }, 5.0f))
        << TablesAgree().message();
    kx_AIMananger* m = manager("Ann");
    EXPECT_EQ(m->Team1PlayersSlots.size(), 6u);
    EXPECT_TRUE(m->Team2PlayersSlots.empty());
    EXPECT_EQ(m->BotsStatistics.size(), 4u);
    for (const BotsStats& s : m->BotsStatistics) EXPECT_EQ(s.Team, Team::All) << s.Name;
}

}  // namespace
}  // namespace bots_test
