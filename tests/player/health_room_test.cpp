// Health across the copies of one room: hits and head shots, death, ragdoll and respawn,
// one kill credit for two lethal hits, friendly fire, spawn protection judged by the
// server's clock, regeneration seen by others, late joiners, and forged calls.
#include <gtest/gtest.h>

#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_extensions_net.h"
#include "core/kx_nexo_network.h"
#include "match/kx_game_manager.h"
#include "match/kx_kill_feed.h"
#include "player/i_bot_kill_counter.h"
#include "player/kx_body_part.h"
#include "player/kx_body_part_manager.h"
#include "player/kx_health_probe.h"
#include "player/match_link.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using physics::HumanBone;

// Plays hits between clients of one simulated room and compares the victim's health on every copy.
// A hit starts on the shooter's copy, travels as a SyncDamage call and is judged again by each
// receiver. The fixture's helpers step the room until the copies agree, while the health probe
// records hits and deaths separately for each client's world. Tests that need to get past the
// shooter's own checks send the call directly. Probe events, game singletons and calls are used
// inside the world scope of the client they belong to.
class HealthRoom : public HealthRoomBase {};

TEST_F(HealthRoom, AHitAndAHeadShotGiveTheSameHealthOnEveryCopy) {
    duel();
    hit("Ann", "Bob", 25);
    ASSERT_TRUE(room().StepUntil([&] { return allAt("Bob", 75); }, 2.0f))
        << ::testing::PrintToString(healths("Bob"));
    // Bob has 75 left, so the 250 from the head box is lethal and his copies disappear.
    hit("Ann", "Bob", 25, HumanBone::Head);  // 250
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 0; }, 2.0f));
    EXPECT_EQ(kills("Ann"), 1);
    EXPECT_EQ(kills("Cid"), 0);
    for (const auto& c : room().clients()) {
        engine::World::Scope scope(c->world);
        int deaths = 0;
        for (const HealthProbeEvent& e : kx_HealthProbe::Events())
            if (e.kind == HealthProbeEvent::Kind::Death && e.victim == "Bob") {
                // The probe keeps its events per world, so this counts the deaths one client saw;
                // a death handled twice there would show as 2.
                ++deaths;
                EXPECT_EQ(e.attacker, "Ann") << c->nick;
                EXPECT_TRUE(e.headShot);
            }
        EXPECT_EQ(deaths, 1) << c->nick;
    }
}

TEST_F(HealthRoom, DeathRagdollsTheBodyAndTheVictimRespawnsAfterTheRespawnTime) {
    duel();
    game::SimClient& bob = client("Bob");
    hit("Ann", "Bob", 100);
    ASSERT_TRUE(room().StepUntil([&] { return bob.player() == nullptr; }, 2.0f));
    double deathAt = 0;
    {
        engine::World::Scope scope(bob.world);
        // The time comes from Bob's own world, so it can be compared with the same clock after the
        // respawn.
        for (const HealthProbeEvent& e : kx_HealthProbe::Events())
            if (e.kind == HealthProbeEvent::Kind::Death) deathAt = e.time;
    }
    engine::GameObject* corpse = nullptr;
    // Searched by name, since player() is already null after the death while the owner's object is
    // still in the world.
    for (const auto& go : bob.world.objects())
        if (go->name() == "YOU") corpse = go.get();
    ASSERT_NE(corpse, nullptr) << "the owner's body stays as the ragdoll";
    kx_BodyPartManager* body = corpse->GetComponent<kx_BodyPartManager>();
    ASSERT_FALSE(body->rigidBodys.empty());
    // A body that isn't kinematic is moved by the physics, which is what makes the corpse a
    // ragdoll.
    EXPECT_FALSE(body->rigidBodys.front()->isKinematic());
    EXPECT_EQ(corpse->transform().parent(), nullptr);
    // The handle turns false once the object is destroyed; the raw pointer would dangle and
    // couldn't be tested.
    const engine::Handle<engine::GameObject> dead(corpse);
    {
        engine::World::Scope scope(bob.world);
        EXPECT_EQ(kx_ExtensionsNet::GetDeaths(bob.client().localPlayer()), 1);
    }
    // The match spawns the local player again at one of its team's spawn points.
    ASSERT_TRUE(room().StepUntil([&] { return bob.player() != nullptr; }, 6.0f));
    EXPECT_NEAR(bob.world.time().time - deathAt, 5.0, 0.05) << "PlayerRespawnTime";
    // One more step lets the removal of the old body take effect before the handle is read.
    room().Step();
    EXPECT_FALSE(dead) << "the body goes once the player is back";
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 3; }, 2.0f));
    EXPECT_TRUE(allAt("Bob", 100));
}

TEST_F(HealthRoom, TwoLethalHitsInOneFrameCreditOneKill) {
    duel();
    // No step runs between the two hits, so both shooters still see Bob alive at full health and
    // both calls are sent.
    hit("Ann", "Bob", 100);
    hit("Cid", "Bob", 100);
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 0; }, 2.0f));
    // A late second credit gets half a second to arrive; checked right after the death, the sum
    // could be 1 too early.
    room().StepFor(0.5f);
    EXPECT_EQ(kills("Ann") + kills("Cid"), 1);
    std::string killer;
    for (const auto& c : room().clients()) {
        engine::World::Scope scope(c->world);
        for (const HealthProbeEvent& e : kx_HealthProbe::Events())
            if (e.kind == HealthProbeEvent::Kind::Death) {
                // The first death event found fixes the name, and each later one, on the same
                // client or another, has to match it.
                if (killer.empty()) killer = e.attacker;
                EXPECT_EQ(e.attacker, killer) << "every copy names one killer";
            }
    }
    EXPECT_EQ(kills(killer), 1);
}

TEST_F(HealthRoom, FriendlyFireOffSendsNothingBetweenTeamMates) {
    duel();
    hit("Ann", "Cid", 40);
    // This hit gives the check on Cid its meaning: once 40 has come off Bob on every copy, there
    // has been time for Cid's to arrive too.
    hit("Ann", "Bob", 40);
    ASSERT_TRUE(room().StepUntil([&] { return allAt("Bob", 60); }, 2.0f));
    EXPECT_TRUE(allAt("Cid", 100));
    for (const auto& c : room().clients()) {
        engine::World::Scope scope(c->world);
        // Unchanged health could also mean a hit that was refused on arrival, so the missing Hit
        // event is checked as well.
        for (const HealthProbeEvent& e : kx_HealthProbe::Events())
            EXPECT_FALSE(e.kind == HealthProbeEvent::Kind::Hit && e.victim == "Cid");
    }
}

TEST_F(HealthRoom, WithFriendlyFireTeamMatesHurtEachOther) {
    // A room whose friendly-fire option is on.
    {
        game::SimRoom::Options o;
        o.friendlyFire = true;
        o.roomName = "ff";
        // Declared before the room that connects to it, so that it is destroyed after the room.
        connections::LocalServices services;
        game::SimRoom ff(o, game::LocalConnection(services));
        for (const char* nick : {"Ann", "Cid"}) ASSERT_TRUE(ff.Join(ff.AddClient(nick)));
        ff.Spawn(*ff.find("Ann"), Team::Team1, {0, 1, 0});
        ff.Spawn(*ff.find("Cid"), Team::Team1, {3, 1, 0});
        // Cid has just spawned, and a hit inside his protection would be refused whatever the
        // friendly-fire option says.
        ff.StepFor(kProtection);
        game::SimClient& ann = *ff.find("Ann");
        {
            engine::World::Scope scope(ann.world);
            engine::GameObject* cid = ann.copyOf("Cid");
            ASSERT_NE(cid, nullptr);
            DamageData e;
            e.Damage = 30;
            e.From = "Ann";
            // Goes straight to the health, past the hit boxes, so no multiplier applies: 100 less
            // 30 is the 70 awaited below.
            cid->GetComponent<kx_PlayerHealthManager>()->GetDamage(e);
        }
        ASSERT_TRUE(ff.StepUntil(
            [&] {
                engine::GameObject* own = ff.find("Cid")->player();
                // Reads the victim's own copy, so the hit must have crossed the room, not just
                // changed Ann's copy.
                return own && own->GetComponent<kx_PlayerHealthManager>()->health == 70.0f;
            },
            2.0f));
    }
}

// A hit sent around the end of the victim's protection, with 200 ms each way: every copy
// judges it by the server's clock, so all of them take it or all refuse it.
class LaggyRoom : public HealthRoom {};

TEST_F(LaggyRoom, ProtectionIsJudgedTheSameOnEveryCopy) {
    services_.roomNetwork().setConditions({200, 0, 0});
    join({"Ann", "Bob", "Cid"});
    spawn("Ann", Team::Team1, {0, 1, 0});
    // The times lie on both sides of the 5 s protection. The one at 4.9 s is the sharpest: it
    // leaves inside the protection and, after 200 ms on the way, reaches the server at about 5.1
    // s.
    for (float at : {4.6f, 4.9f, 5.1f, 5.4f}) {
        game::SimClient& bob = client("Bob");
        engine::GameObject* own = room().Spawn(bob, Team::Team2, {4, 1, 0});
        ASSERT_NE(own, nullptr);
        // Spawn time and sending time are both read from the room's clock, so their difference
        // doesn't depend on any one client.
        const double spawnedAt = room().time();
        ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 3; }, 5.0f));
        room().StepUntil([&] { return room().time() - spawnedAt >= at; }, 10.0f);
        {
            game::SimClient& ann = client("Ann");
            engine::World::Scope scope(ann.world);
            // Sent directly, because Ann's copy would refuse to send a hit on a protected player.
            // The arguments are damage, killer's name, cause, direction, head-shot flag, gun id
            // and the sender's actor.
            ann.copyOf("Bob")->GetComponent<net::NetworkView>()->RPC(
                "SyncDamage", net::RpcTarget::AllBufferedViaServer, 10, std::string("Ann"),
                static_cast<int>(DamageCause::Player), engine::Vector3{}, false, 0,
                net::PlayerRef{ann.client().localActor()});
        }
        room().StepFor(1.0f);
        const std::vector<float> h = healths("Bob");
        // Either outcome is accepted, 100 or 90; the test asks only that the three copies chose
        // the same one.
        EXPECT_TRUE(h[0] == h[1] && h[1] == h[2])
            << "sent at " << at << ": " << ::testing::PrintToString(h);
        {
            engine::World::Scope scope(bob.world);
            // Bob is removed so that the next time is measured from a fresh spawn. The wait for
            // zero copies matters, as old ones would satisfy the next wait for three.
            net::NetworkService::Current()->Destroy(*bob.player());
        }
        ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 0; }, 3.0f));
    }
}

TEST_F(HealthRoom, RegenerationReachesTheOtherCopies) {
    duel();
    hit("Ann", "Bob", 50);
    ASSERT_TRUE(room().StepUntil([&] { return allAt("Bob", 50); }, 2.0f));
    // 4 / 1.15 is about 3.48 s, so 3 s after the hit the health must still stand at 50.
    room().StepFor(3.0f);
    EXPECT_TRUE(allAt("Bob", 50)) << "no regeneration before 4 / 1.15 s";
    room().StepFor(7.0f);
    const std::vector<float> h = healths("Bob");  // Ann, Bob (owner), Cid
    // Ten seconds have passed since the hit, about 6.5 of them with regeneration running, so the
    // owner should have gained well over 15.
    EXPECT_GT(h[1], 65.0f);
    EXPECT_NEAR(h[0], h[1], 6.5f) << "others learn the value every 2 s";
    EXPECT_NEAR(h[2], h[1], 6.5f);
    // Being near the owner isn't enough for the others; they must also have left the 50 they
    // learned from the hit itself.
    EXPECT_GT(h[0], 55.0f);
}

TEST_F(HealthRoom, ALateJoinerSeesTheOwnersHealthAndCanHitAtOnce) {
    duel();
    hit("Ann", "Bob", 60);
    ASSERT_TRUE(room().StepUntil([&] { return allAt("Bob", 40); }, 2.0f));
    room().StepFor(20.0f);  // back to full by regeneration
    // The two hits add up to 120, more than a full life, yet Bob survives through the regeneration
    // between them. A newcomer who merely subtracted past hits from 100 would see him dead.
    hit("Ann", "Bob", 60);  // 120 taken in one life
    ASSERT_TRUE(room().StepUntil([&] { return healths("Bob")[1] < 60; }, 2.0f));
    // Taken before Dee joins, as the value her new copy is compared with.
    const float owner = healths("Bob")[1];
    ASSERT_TRUE(room().Join(room().AddClient("Dee")));
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 4; }, 5.0f));
    room().StepFor(0.5f);
    ASSERT_FALSE(healthOf("Dee", "Bob")->isDead) << "no phantom death on the newcomer";
    EXPECT_NEAR(healths("Bob")[3], owner, 1.0f);
    hit("Dee", "Bob", 10);
    ASSERT_TRUE(room().StepUntil(
        [&] {
            std::vector<float> h = healths("Bob");
            // Two things must hold at once: the owner lost the 10, with 1 of slack, and Dee's
            // copy, last in join order, follows him within 1.
            return h[1] < owner - 9.0f && std::fabs(h[3] - h[1]) < 1.0f;
        },
        2.0f))
        << ::testing::PrintToString(healths("Bob"));
}

TEST_F(HealthRoom, ForgedHealthCallsAreIgnored) {
    duel();
    game::SimClient& cid = client("Cid");
    {
        engine::World::Scope scope(cid.world);
        net::NetworkView* bob = cid.copyOf("Bob")->GetComponent<net::NetworkView>();
        // Cid's true actor goes with each damage call, so the refusals below come from the name or
        // the amount, not from a false sender.
        const net::PlayerRef me{cid.client().localActor()};
        // Naming another killer, a negative damage, health writes of a view not its own.
        bob->RPC("SyncDamage", net::RpcTarget::AllBufferedViaServer, 30, std::string("Ann"),
                 static_cast<int>(DamageCause::Player), engine::Vector3{}, false, 0, me);
        // Subtracting -50 would heal, so a negative amount is refused even when the named killer
        // is the sender himself.
        bob->RPC("SyncDamage", net::RpcTarget::AllBufferedViaServer, -50, std::string("Cid"),
                 static_cast<int>(DamageCause::Player), engine::Vector3{}, false, 0, me);
        // The one call of the five that takes effect: 100 less 30 gives the 70 expected below.
        bob->RPC("SyncDamage", net::RpcTarget::AllBufferedViaServer, 30, std::string("Cid"),
                 static_cast<int>(DamageCause::Bot), engine::Vector3{}, false, 0, me);
        // Bob's view belongs to Bob, so neither this pickup nor the health value after it may come
        // from Cid. Either one taking effect would break the 70.
        bob->RPC("PickUpHealth", net::RpcTarget::All, 1.0f);
        bob->RPC("RpcSyncHealth", net::RpcTarget::All, 1.0f);
    }
    room().StepFor(1.0f);
    // The Bot call names Cid and comes from Cid: a named killer may report its own hit.
    EXPECT_TRUE(allAt("Bob", 70)) << ::testing::PrintToString(healths("Bob"));
    for (const auto& c : room().clients()) {
        // Each receiver has to log the refusal itself, which shows that the check runs on every
        // client and not just on the sender's.
        EXPECT_TRUE(c->world.log().contains(engine::LogLevel::Warning, "naming 'Ann'")) << c->nick;
        EXPECT_TRUE(c->world.log().contains(engine::LogLevel::Warning, "negative damage"));
    }
    EXPECT_TRUE(client("Ann").world.log().contains(engine::LogLevel::Warning,
                                                   "PickUpHealth on Bob from actor"));
}

}  // namespace
}  // namespace player_test

namespace player_test {
namespace {

// Heard on the killer's client: what the local kill names as its method.
struct KillHeard {
    // Kept in the order heard, so back() is the kill just made.
    std::vector<KillInfo> kills;
    void onKill(const KillInfo& k) { kills.push_back(k); }
};

// Counts the bot manager's kill reports on one client.
struct BotKills : engine::Behaviour, IBotKillCounter {
    // One entry per report, so a kill counted twice would show as two names.
    std::vector<std::string> killers;
    void SetBotKill(const std::string& killer) override { killers.push_back(killer); }
};

// Adds a way to kill Bob with a chosen weapon id, cause and killer's name, and a way to wait for
// him to return. The call goes straight onto Bob's view, past the checks made when a shot is
// fired, with 150 damage to end a full life and the head-shot flag set. A repeated kill needs
// respawnBob() in between, or it would meet a dead or still protected player.
class DeathDetails : public HealthRoom {
  protected:
    // Ann's call on her copy of Bob, with any weapon id and cause.
    void kill(int gunID, DamageCause cause, const std::string& killer = "Ann") {
        game::SimClient& ann = client("Ann");
        engine::World::Scope scope(ann.world);
        ann.copyOf("Bob")->GetComponent<net::NetworkView>()->RPC(
            "SyncDamage", net::RpcTarget::AllBufferedViaServer, 150, killer,
            static_cast<int>(cause), engine::Vector3{1, 1, 1}, true, gunID,
            net::PlayerRef{ann.client().localActor()});
    }
    // Bob dies everywhere and the match brings him back.
    void respawnBob() {
        // The wait for zero comes first: before the death arrives there are still three copies,
        // and the next wait would pass at once.
        ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 0; }, 2.0f));
        // The respawn takes about 5 s after the death, so 8 s leaves room for it and for the new
        // copies to appear.
        ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 3; }, 8.0f));
        // The next kill would be refused while Bob is still protected.
        room().StepFor(kProtection);
    }
};

TEST_F(DeathDetails, WeaponIdsOutsideTheTableNameTheCauseOrTheCustomIcon) {
    duel();
    KillHeard heard;
    int helicopter = 0;  // the kill feed may hold other custom icons before it
    {
        engine::World::Scope scope(client("Ann").world);
        // The delegate points at a local object, so it is removed at the end of the test while
        // Ann's world is in scope again.
        kx_EventHandler::onLocalKill +=
            kx_Delegate<const KillInfo&>::Bind<&KillHeard::onKill>(&heard);
        kx_KillFeed::Instance()->AddCustomIcon("Helicopter", "icon.heli");
        // Custom icons travel as the complement of their index: 0 becomes -1, 1 becomes -2.
        // Negative ids thus stay apart from the weapon table, and the -70 below means index 69,
        // which holds no icon.
        helicopter = ~kx_KillFeed::Instance()->GetCustomIconIndex("Helicopter");
    }
    struct Case {
        int gunID;
        DamageCause cause;
        std::string method;
    } cases[] = {
        {12, DamageCause::Explosion, "Rocket Launcher"},
        {9999, DamageCause::Player, "Player"},            // a peer's value past the table
        {helicopter, DamageCause::Player, "Helicopter"},  // a custom icon
        {-70, DamageCause::Explosion, "Explosion"},       // a custom icon that does not exist
    };
    for (const Case& c : cases) {
        kill(c.gunID, c.cause);
        respawnBob();
        ASSERT_FALSE(heard.kills.empty());
        // An id in the table names its weapon and a known icon its own name; an id that matches
        // neither falls back to the name of the cause.
        EXPECT_EQ(heard.kills.back().KillMethod, c.method) << c.gunID;
        EXPECT_TRUE(heard.kills.back().byHeadShot);
    }
    EXPECT_EQ(kills("Ann"), 4);
    engine::World::Scope scope(client("Ann").world);
    EXPECT_EQ(kx_GameManager::Instance()->Headshots, 4) << "head-shot kills reach the summary";
    kx_EventHandler::onLocalKill -= kx_Delegate<const KillInfo&>::Bind<&KillHeard::onKill>(&heard);
}

TEST_F(DeathDetails, ABotsKillIsCountedOnceByTheMaster) {
    duel();
    std::vector<BotKills*> counters;
    for (const auto& c : room().clients()) {
        engine::World::Scope scope(c->world);
        // Each client gets its own counter, stored in join order: Ann, Bob, Cid. The components
        // belong to their worlds, so the vector holds plain pointers.
        counters.push_back(&engine::GameObject::Create(c->world, "Bots").AddComponent<BotKills>());
    }
    // The counts below rest on this: Ann is the master, so hers is the one counter that may record
    // the kill.
    ASSERT_TRUE(client("Ann").client().isMasterClient());
    // John is no player in the room. The name differs from the sender's, but the cause says it is
    // a bot's hit and the master is reporting it.
    kill(2, DamageCause::Bot, "John");  // the master reports its bot's hit
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 0; }, 2.0f));
    EXPECT_EQ(counters[0]->killers, std::vector<std::string>{"John"});
    EXPECT_TRUE(counters[1]->killers.empty()) << "the victim's own client";
    EXPECT_TRUE(counters[2]->killers.empty());
    // The call came from Ann's client, yet the bot's kill must not be credited to her as a player.
    EXPECT_EQ(kills("Ann"), 0);
}

}  // namespace
}  // namespace player_test
