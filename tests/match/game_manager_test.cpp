// The match manager: spawn choice, the automatic team, the wait for players, the actor
// registry and its look-ups, spawning from the team templates, the master's match state
// (and forged or malformed calls of it), late joiners.
#include <gtest/gtest.h>

#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/properties_keys.h"
#include "match/kx_player_selector_data.h"
#include "match/kx_room_settings.h"
#include "match/kx_spawn_point.h"
#include "match/kx_spawn_point_manager.h"
#include "match/match_probe.h"
#include "match/match_scene.h"
#include "periphery/kx_mini_map.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/canvas.h"
#include "platform/net/views/network_view.h"
#include "tests/match/match_fixture.h"

using namespace match_test;

namespace {

// [SECTION] spawn choice, on a world of its own

class SpawnChoice : public ::testing::Test {
  protected:
    engine::World world{engine::WorldOptions::ForTest("spawns", 42)};
    // The scope makes this world the current one, which calls that name no world, such as
    // engine::Random, act on. It is declared after the world, so it ends before the world is
    // destroyed.
    engine::World::Scope scope{world};
    kx_SpawnPointManager* manager = nullptr;

    kx_SpawnPoint& point(Team team, engine::Vector3 at, float spread = 0) {
        engine::GameObject& go = engine::GameObject::Create(world, "Point");
        go.transform().setPosition(at);
        match::PlaceSpawnPoint(go, team, spread);
        return *go.GetComponent<kx_SpawnPoint>();
    }
    // Left to each test, so that it can choose whether points exist before the manager: both
    // orders have to end with the points registered.
    void makeManager() {
        manager = &engine::GameObject::Create(world, "Spawns").AddComponent<kx_SpawnPointManager>();
    }
};

TEST_F(SpawnChoice, PointsMadeBeforeTheManagerJoinItAndTeamsUseOnlyTheirOwn) {
    kx_SpawnPoint& t1 = point(Team::Team1, {1, 0, 0});
    kx_SpawnPoint& t2 = point(Team::Team2, {2, 0, 0});
    kx_SpawnPoint& all = point(Team::All, {3, 0, 0});
    makeManager();
    ASSERT_EQ(manager->spawnPoints.size(), 3u);
    // With one point per team, the right answer is known even in Random mode; Team::None is served
    // by the All point. Each case draws ten times, as a choice from all three points could hit the
    // right one by luck once.
    struct Case {
        Team team;
        kx_SpawnPoint* only;
    } cases[] = {{Team::Team1, &t1}, {Team::Team2, &t2}, {Team::All, &all}, {Team::None, &all}};
    for (const Case& c : cases)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(
                manager->GetSpawnPointForTeam(c.team, kx_SpawnPointManager::SpawnMode::Random),
                c.only)
                << enumName(c.team);
}

TEST_F(SpawnChoice, RandomChoiceAndSpreadFollowTheWorldsSeed) {
    makeManager();
    for (int i = 0; i < 4; ++i) point(Team::Team1, {float(i) * 10, 0, 0}, 2.0f);
    auto sequence = [&] {
        // Restarting the generator with the same seed before each run is what makes the two lists
        // comparable; without it the second run would go on from where the first stopped.
        engine::Random::InitState(7);
        std::vector<engine::Vector3> out;
        for (int i = 0; i < 8; ++i) {
            engine::Vector3 p;
            engine::Quaternion r;
            manager->GetPlayerSpawnPosition(Team::Team1, p, r);
            out.push_back(p);
        }
        return out;
    };
    auto a = sequence(), b = sequence();
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].z, b[i].z);
        EXPECT_FLOAT_EQ(a[i].y, 0.55f) << "lifted off the point";
        // Rounding to the nearest ten finds the point the spawn belongs to: x = 11.5 gives 10 and
        // dx = 1.5. This works because the points are 10 apart and the spread is 2, so their
        // circles don't overlap. 4 is the spread squared, with a little room for float error.
        const float dx = a[i].x - std::round(a[i].x / 10) * 10;
        EXPECT_LE(dx * dx + a[i].z * a[i].z, 4.0f + 1e-4f) << "inside the spread";
    }
}

TEST_F(SpawnChoice, SequentialTurnWrapsAndNoPointGivesTheOriginWithAWarning) {
    makeManager();
    // Starts away from zero, so that the 0 checked below must have been written by the call.
    engine::Vector3 p{9, 9, 9};
    engine::Quaternion r;
    manager->GetPlayerSpawnPosition(Team::Team1, p, r);
    EXPECT_EQ(p.x, 0);
    EXPECT_TRUE(
        world.log().contains(engine::LogLevel::Warning, "There's not spawnpoints in this scene."));
    kx_SpawnPoint& a = point(Team::Team2, {1, 0, 0});
    kx_SpawnPoint& b = point(Team::Team2, {2, 0, 0});
    const auto seq = kx_SpawnPointManager::SpawnMode::Sequential;
    // The turn goes through the team's points in the order they were made and wraps after the
    // second. Asking for Team1, which has none, gives null and a warning naming the team, where a
    // scene without any points gives the other warning.
    EXPECT_EQ(manager->GetSpawnPointForTeam(Team::Team2, seq), &a);
    EXPECT_EQ(manager->GetSpawnPointForTeam(Team::Team2, seq), &b);
    EXPECT_EQ(manager->GetSpawnPointForTeam(Team::Team2, seq), &a);
    EXPECT_EQ(manager->GetSpawnPointForTeam(Team::Team1, seq), nullptr);
    EXPECT_TRUE(world.log().contains(engine::LogLevel::Warning,
                                     "There's not spawnpoints for the team: Team1"));
}

// [SECTION] rooms of several clients

class ManagerRoom : public MatchRoomTest {
  protected:
    // Set in the player's own world and seen by the others only after it has travelled, so tests
    // wait for the reader's view before they check.
    void setTeam(Peer& p, Team team) {
        p.in([&] { kx_Extensions::SetPlayerTeam(p.client().localPlayer(), team); });
    }
};

TEST_F(ManagerRoom, AutomaticTeamGoesToTheSmallerTeamAndToTeam1OnATie) {
    // The last argument keeps the clients off the map: the match scene isn't needed, as the
    // settings object is made by hand below.
    StartRoom({"Ann", "Bob", "Cid", "Dan", "Eve", "Fay", "Gus"}, MatchRoomProps("TDM"), false);
    struct Case {
        int team1, team2;
        Team expected;
    } cases[] = {{3, 3, Team::Team1},
                 {3, 2, Team::Team2},
                 {2, 3, Team::Team1},
                 {0, 0, Team::Team1},
                 {1, 0, Team::Team2}};
    Peer& chooser = peer(6);
    engine::GameObject* probe = chooser.in([&] { return &engine::GameObject::Create("Settings"); });
    kx_RoomSettings& settings =
        chooser.in([&]() -> kx_RoomSettings& { return probe->AddComponent<kx_RoomSettings>(); });
    for (const Case& c : cases) {
        // Peers 0 to 2 fill Team1 and peers 3 to 5 fill Team2, from the front; the rest get None.
        // For 3 : 2, peers 0, 1 and 2 are Team1, 3 and 4 are Team2 and 5 is None, so Gus is sent
        // to Team2.
        auto teamOf = [&](int i) {
            if (i < 3) return i < c.team1 ? Team::Team1 : Team::None;
            return i - 3 < c.team2 ? Team::Team2 : Team::None;
        };
        for (int i = 0; i < 6; ++i) setTeam(peer(i), teamOf(i));
        // AutomaticTeam() runs on the chooser's client, so the chooser's copy of the room is the
        // one to wait for. Actor numbers start at 1 in the order of joining, hence i + 1.
        ASSERT_TRUE(Until([&] {
            for (int i = 0; i < 6; ++i)
                if (kx_Extensions::GetPlayerTeam(chooser.client().room()->player(i + 1)) !=
                    teamOf(i))
                    return false;
            return true;
        }));
        EXPECT_EQ(chooser.in([&] { return settings.AutomaticTeam(); }), c.expected)
            << c.team1 << " : " << c.team2;
    }
}

TEST_F(ManagerRoom, WaitForPlayersByPlayerCountAndTeams) {
    StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM"));
    kx_GameManager& m = peer(0).manager();
    int requiredIn = 0;
    // Counts the calls, so that the loop can check that a successful wait reports exactly once and
    // a refused one not at all.
    m.onAllPlayersRequiredIn = [&] { ++requiredIn; };
    struct Case {
        Team ann, bob;
        int minPlayers;
        bool waits;
    } cases[] = {
        {Team::Team1, Team::Team2, 1, true},   // fewer than 2 always waits
        {Team::Team1, Team::Team1, 2, true},   // one team empty
        {Team::Team1, Team::Team2, 3, true},   // not enough players
        {Team::Team1, Team::Team2, 2, false},  // both teams, enough players
    };
    for (const Case& c : cases) {
        setTeam(peer(0), c.ann);
        setTeam(peer(1), c.bob);
        ASSERT_TRUE(Until([&] {
            const net::Player* bob = peer(0).client().room()->player(2);
            return kx_Extensions::GetPlayerTeam(bob) == c.bob;
        }));
        const int before = requiredIn;
        EXPECT_EQ(peer(0).in([&] { return m.WaitForPlayers(c.minPlayers); }), c.waits)
            << c.minPlayers;
        EXPECT_EQ(requiredIn - before, c.waits ? 0 : 1);
        // A refused start has two effects: the required number is stored in WaitingPlayersAmount,
        // and the state Waiting goes out to the other clients, since Ann is the master.
        if (c.waits) {
            EXPECT_EQ(m.WaitingPlayersAmount, c.minPlayers);
            ASSERT_TRUE(Until([&] {
                return peer(1).manager().GameMatchState == MatchState::Waiting;
            })) << "the master's Waiting reaches the others";
        }
    }
}

TEST_F(ManagerRoom, ModesWithoutTeamsWaitOnlyForThePlayerCount) {
    StartRoom({"Ann", "Bob"}, MatchRoomProps("FFA"));
    kx_GameManager& m = peer(0).manager();
    // No teams are set, which would keep TDM waiting. Two players meet 2 but not 3, and the text
    // takes its total from the last call, so it reads 2 OF 3.
    EXPECT_FALSE(peer(0).in([&] { return m.WaitForPlayers(2); }));
    EXPECT_TRUE(peer(0).in([&] { return m.WaitForPlayers(3); }));
    EXPECT_EQ(peer(0).in([&] { return m.WaitingPlayersText(); }),
              "WAITING FOR PLAYERS <b>2 OF 3</b>");
}

// Three players spawned in their teams and a bot registered as the bot manager does.
class Registry : public ManagerRoom {
  protected:
    engine::GameObject* bot = nullptr;
    void SetUp() override {
        StartRoom({"Ann", "Bob", "Cid"}, MatchRoomProps("TDM"));
        const Team teams[] = {Team::Team1, Team::Team2, Team::Team1};
        for (std::size_t i = 0; i < 3; ++i)
            peer(i).in([&] { return peer(i).manager().SpawnPlayer(teams[i]); });
        // Each client must know the two remote players before the bot comes, so that on Ann's
        // client the bot is the third record. It is registered there alone; the others keep two.
        ASSERT_TRUE(Until([&] {
            for (std::size_t i = 0; i < 3; ++i)
                if (peer(i).manager().OthersActorsInScene.size() != 2) return false;
            return true;
        }));
        peer(0).in([&] {
            bot = &engine::GameObject::Create("Bot Bill");
            auto& view = bot->AddComponent<net::NetworkView>();
            view.SetSceneViewID(500);
            KorvoPlayer record;
            record.Name = "Bot Bill";
            record.isRealPlayer = false;
            record.Team = Team::Team2;
            record.Actor = &bot->transform();  // the view is filled in from the actor
            kx_EventHandler::OnRemoteActorChange("Bot Bill", &record, true);
        });
    }
    static std::vector<std::string> names(const std::vector<KorvoPlayer*>& list) {
        std::vector<std::string> out;
        for (auto* p : list) out.push_back(p->Name);
        return out;
    }
};

TEST_F(Registry, SpawnsFromTheTeamTemplateAtTheTeamsPointsAndRegistersRemoteCopies) {
    for (std::size_t i = 0; i < 3; ++i) {
        kx_GameManager& m = peer(i).manager();
        ASSERT_TRUE(m.LocalPlayer) << peer(i).nick();
        const Team team = m.LocalActor.Team;
        // The model selector's stored choice (none stored: the first model).
        EXPECT_EQ(m.LocalPlayer->GetComponent<net::NetworkView>()->prefabName(), peer(i).in([&] {
            return kx_PlayerSelectorData::Instance()->GetSelectedPlayerFromTeam(team).Prefab;
        }));
        const float z = m.LocalPlayer->transform().position().z;
        EXPECT_TRUE(team == Team::Team2 ? z > 5 : z < -5) << "spawned at its team's points";
        EXPECT_EQ(m.LocalActor.Name, peer(i).nick());
        EXPECT_TRUE(peer(i).in([] { return kx_MiniMap::Instance()->MiniMapCanvas().isEnabled(); }))
            << "the minimap comes on with the first spawn";
        EXPECT_TRUE(m.FirstSpawnDone());
        EXPECT_TRUE(peer(i).in([] { return kx_GameManager::Joined(); }));
        EXPECT_EQ(
            peer(i).in([] { return match::MatchProbe::Current().count(match::ProbeKind::Spawn); }),
            1u);
    }
    // Seen from Ann's client, so this is the remote copy and not Bob's own record. 2 is his actor
    // number as the second to join.
    const KorvoPlayer* bob = peer(0).in([&] { return peer(0).manager().GetKorvoPlayer("Bob"); });
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->Team, Team::Team2) << "the team comes from the instantiation data";
    EXPECT_EQ(bob->ActorNumber(), 2);
}

TEST_F(Registry, LookUpsOfTheRegistryAndTheLocalPlayer) {
    kx_GameManager& m = peer(0).manager();
    peer(0).in([&] {
        // The local actor is kept in LocalActor and not in OthersActorsInScene, yet the look-ups
        // by view ID and by name have to find it.
        const int own = m.LocalActor.ActorView->viewID();
        const int bobView = m.GetKorvoPlayer("Bob")->ActorView->viewID();
        EXPECT_EQ(m.FindKorvoActor(own), &m.LocalActor);
        EXPECT_EQ(m.FindKorvoActor(bobView)->Name, "Bob");
        EXPECT_EQ(m.FindKorvoActor(500)->Name, "Bot Bill");
        EXPECT_EQ(m.FindKorvoActor(12345), nullptr);
        // The overloads give different things: a transform for a view ID or a network player, the
        // record for a name.
        EXPECT_EQ(m.FindActor(bobView), m.GetKorvoPlayer("Bob")->Actor.get());
        EXPECT_EQ(m.FindActor(own), &m.LocalPlayer->transform());
        EXPECT_EQ(m.FindActor(*peer(0).client().room()->player(3)),
                  m.GetKorvoPlayer("Cid")->Actor.get());
        EXPECT_EQ(m.FindActor(std::string("Cid"))->Name, "Cid");
        EXPECT_EQ(m.FindActor(std::string("Ann")), &m.LocalActor);
        EXPECT_EQ(m.GetKorvoPlayer("Ann"), &m.LocalActor);
        EXPECT_EQ(m.GetKorvoPlayer("Nobody"), nullptr);
        // Ann's own record comes after the registered ones, and the order is compared too.
        EXPECT_EQ(names(m.GetKorvoPlayerInTeam(Team::Team1)),
                  (std::vector<std::string>{"Cid", "Ann"}));
        EXPECT_EQ(names(m.GetKorvoPlayerInTeam(Team::Team2)),
                  (std::vector<std::string>{"Bob", "Bot Bill"}));
        // Ann is in Team1, so the others are Bob and the bot; the flag says whether bots count.
        EXPECT_EQ(names(m.GetNonTeamMatePlayers(false)), (std::vector<std::string>{"Bob"}));
        EXPECT_EQ(names(m.GetNonTeamMatePlayers(true)),
                  (std::vector<std::string>{"Bob", "Bot Bill"}));
    });
}

TEST_F(Registry, AGoneActorIsMarkedDeadAndSkippedAndAnUnbuiltOneIsRefused) {
    kx_GameManager& m = peer(0).manager();
    peer(1).in([&] { peer(1).manager().DestroyPlayer(true); });
    // Bob's place depends on which copy arrived first, so both are checked; the bot came later and
    // is third.
    ASSERT_TRUE(Until([&] {
        return !peer(0).manager().OthersActorsInScene[0].isAlive ||
               !peer(0).manager().OthersActorsInScene[1].isAlive;
    }));
    Step(2);
    peer(0).in([&] {
        EXPECT_EQ(m.GetKorvoPlayer("Bob"), nullptr) << "its view is gone";
        EXPECT_EQ(names(m.GetNonTeamMatePlayers(true)), (std::vector<std::string>{"Bot Bill"}));
        kx_EventHandler::OnRemoteActorChange("Ghost", nullptr, true);
        EXPECT_TRUE(peer(0).logged("Actor data for Ghost has not been build yet."));
        // Bob's dead record stays in the list and is passed over by the look-ups, while Ghost,
        // which came without data, was never added: Bob, Cid and the bot make 3.
        EXPECT_EQ(m.OthersActorsInScene.size(), 3u);
    });
}

TEST_F(ManagerRoom, MatchStateComesOnlyFromTheMasterAndLateJoinersAreSynced) {
    StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM"));
    peer(0).in([&] { peer(0).manager().SetGameState(MatchState::Playing); });
    ASSERT_TRUE(Until([&] { return peer(1).manager().GameMatchState == MatchState::Playing; }));

    // Bob is not the master: his state change does nothing, and a forged call is dropped.
    peer(1).in([&] { peer(1).manager().SetGameState(MatchState::Finishing); });
    // Calling RPC directly goes round the check in SetGameState, so it is the receivers that have
    // to refuse a sender who isn't the master.
    peer(1).in([&] {
        peer(1).manager().View()->RPC("RPCMatchState", net::RpcTarget::Others,
                                      static_cast<int>(MatchState::Finishing));
        peer(1).manager().View()->RPC("RPCSyncGame", net::RpcTarget::Others,
                                      static_cast<int>(MatchState::Waiting));
    });
    // This one comes from the master, so the sender is accepted and the range check is what must
    // stop it.
    peer(0).in([&] { peer(0).manager().View()->RPC("RPCMatchState", net::RpcTarget::Others, 9); });
    // Nothing should change, so there is no condition to wait for; the calls get a fixed time to
    // arrive.
    StepSeconds(0.5f);
    EXPECT_EQ(peer(0).manager().GameMatchState, MatchState::Playing);
    EXPECT_EQ(peer(1).manager().GameMatchState, MatchState::Playing);
    EXPECT_TRUE(peer(0).logged("Ignored \"RPCMatchState\" from actor 2"));
    EXPECT_TRUE(peer(0).logged("Ignored \"RPCSyncGame\" from actor 2"));
    EXPECT_TRUE(peer(1).logged("match state 9 is out of range"));

    // Playing was set before Cid joined, so he has to learn it from the master's sync.
    Peer& cid = Join("Cid");
    ASSERT_TRUE(Until([&] { return cid.logged("Game sync by master, match state: Playing"); }));
    EXPECT_EQ(cid.manager().GameMatchState, MatchState::Playing);
    EXPECT_TRUE(peer(1).logged("Player connected: Cid"));
    EXPECT_TRUE(cid.logged("Game Mode: Team Death Match"));
}

}  // namespace

namespace {

TEST_F(ManagerRoom, ALostConnectionLoadsTheDisconnectScene) {
    StartRoom({"Ann", "Bob"}, MatchRoomProps("TDM"));
    // Bob's world alone gets the scene, with an empty builder: the test needs it to load, not to
    // hold anything.
    peer(1).world().scenes().addScene("MainMenu", [](engine::World&) {});
    peer(1).client().disconnect();
    ASSERT_TRUE(Until([&] { return peer(1).world().scenes().activeSceneName() == "MainMenu"; }));
    EXPECT_TRUE(peer(1).logged("Clean up a bit after server quit, cause: "));
}

}  // namespace
