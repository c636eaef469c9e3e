// The 2v2 team deathmatch both transports play: alice and carol (Team1) against bob and
// dave (Team2). Levels, streak notices, unlocks, spy planes, the helicopter, a missile
// strike and a forged event 109, each checked on every client.
#pragma once

#include <algorithm>

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/audio.h"
#include "progression/kill_streak_weapon_id.h"
#include "progression/kx_helicopter_support_ai.h"
#include "progression/kx_missile_gust.h"
#include "progression_room.h"

namespace progression_test {

using Korvo::Addon::KillStreak::AbilityType;
using Names = std::vector<std::string>;

// The order in which `notices` appear in the player's probe; false when one is missing.
inline bool inOrder(ProgressionProbe& probe, const Names& notices) {
    std::size_t at = 0;
    for (const ProgressionNotice& n : probe.notices())
        if (at < notices.size() && n.text == notices[at]) ++at;
    return at == notices.size();
}

// Whether the player's client played the clip.
inline bool sounded(ProgressionRoom& r, const char* nick, engine::AudioEvent::Kind kind,
                    const char* clip) {
    return engine::AudioLog::of(r.client(nick).world).count(kind, clip) > 0;
}

// With `carolToo`, carol earns her own spy plane before alice calls hers.
inline void TwoVsTwoStreaksAndLevels(ProgressionRoom& r, bool carolToo) {
    r.join({"alice", "bob", "carol", "dave"});
    if (::testing::Test::HasFatalFailure()) return;
    {
        // A client's own property write reads back at once: the kill that crosses a
        // threshold can see its score.
        game::SimClient& alice = r.client("alice");
        engine::World::Scope scope(alice.world);
        alice.client().setPlayerProperties({{std::string(PropertiesKeys::TotalScore), 0}});
        EXPECT_NE(
            net::find(alice.client().localPlayer()->customProperties, PropertiesKeys::TotalScore),
            nullptr);
    }
    r.kill("alice", "bob");
    r.kill("alice", "dave");  // 50 + 60: level 1
    EXPECT_EQ(r.saw("LEVEL UP 1 PRIVATE"), Names{"alice"}) << "the crossing kill, killer only";
    for (const char* v : {"alice", "bob"})
        EXPECT_EQ(sounded(r, v, engine::AudioEvent::Kind::PlayOneShot, "level.up"),
                  std::string(v) == "alice")
            << v;
    r.kill("alice", "bob");
    r.room().StepFor(1.0f);
    EXPECT_TRUE(
        inOrder(r.probe("alice"), {"1ST KILL", "2ND KILL", "3RD KILL", "UNLOCKED SPY PLANE"}));
    EXPECT_EQ(r.saw("1ST KILL"), Names{"alice"});
    EXPECT_EQ(r.saw("UNLOCKED SPY PLANE"), Names{"alice"});
    for (const char* viewer : {"alice", "bob", "carol", "dave"}) {
        EXPECT_EQ(r.levelOf(viewer, "alice"), 1) << viewer << " sees alice's level";
        EXPECT_EQ(r.levelOf(viewer, "bob"), 0) << viewer;
    }

    // A forged announcement: dave names alice as the caller.
    {
        engine::World::Scope scope(r.client("dave").world);
        kx_NexoNetwork::SendDataOverNetwork(
            PropertiesKeys::KillStreakEvent,
            {{"abilityID", std::int32_t{0}}, {"actor", net::PlayerRef{r.actorOf("alice")}}});
    }
    r.room().StepFor(1.0f);
    const std::string dropped = "dropped event 109 from actor " +
                                std::to_string(r.actorOf("dave")) + " naming actor " +
                                std::to_string(r.actorOf("alice"));
    EXPECT_EQ(r.saw(dropped), (Names{"alice", "bob", "carol", "dave"}));
    EXPECT_TRUE(r.saw("AUV IN AIR").empty()) << "nobody ran the forged spy plane";

    if (carolToo) {
        r.kill("carol", "dave");
        r.kill("carol", "bob");
        r.kill("carol", "dave");
    }
    // Announced and interruptible: used up when its event goes out, not callable again.
    r.handler("alice")
        .abilities[static_cast<std::size_t>(r.handler("alice").IndexOf(AbilityType::UAV))]
        .CanBeInterrupted = true;
    ASSERT_TRUE(r.use("alice", AbilityType::UAV));
    EXPECT_TRUE(r.handler("alice").Find(AbilityType::UAV)->Used);
    r.room().StepFor(2.5f);
    EXPECT_FALSE(r.handler("alice").isExecutingAbility) << "cleared 2 s after her own event";
    EXPECT_FALSE(r.use("alice", AbilityType::UAV)) << "used up";
    EXPECT_EQ(r.saw("FRIENDLY AUV IN AIR"), (Names{"alice", "carol"}));
    EXPECT_EQ(r.saw("ENEMY AUV IN AIR"), (Names{"bob", "dave"}));
    EXPECT_EQ(r.handler("alice").activeAUVs, 1);
    EXPECT_EQ(r.handler("bob").activeAUVs, 0);
    // The enemies' markers, once both are alive (a new life gets its marker as well).
    ASSERT_TRUE(
        r.room().StepUntil([&] { return r.copies("bob") == 4 && r.copies("dave") == 4; }, 7.0f));
    r.room().StepFor(0.6f);
    EXPECT_TRUE(r.markersShown("alice")) << r.describeMarkers("alice");
    EXPECT_TRUE(r.markersShown("carol")) << r.describeMarkers("carol");
    EXPECT_FALSE(r.markersShown("bob")) << r.describeMarkers("bob");
}

inline void TwoVsTwoHelicopterAndStrike(ProgressionRoom& r, bool waitForShots) {
    r.kill("alice", "dave");  // 4: 260, level 2
    r.kill("alice", "bob");   // 5: helicopter
    EXPECT_EQ(r.saw("LEVEL UP 2 CORPORAL"), Names{"alice"});
    EXPECT_EQ(r.saw("UNLOCKED HELICOPTER"), Names{"alice"});
    r.kill("alice", "dave");  // 6
    r.kill("alice", "bob");   // 7: missile strike
    EXPECT_EQ(r.saw("UNLOCKED MISSILE GUST"), Names{"alice"});
    ASSERT_TRUE(r.use("alice", AbilityType::MissileGust));
    {
        engine::World::Scope scope(r.client("alice").world);
        kx_MissileGust* gust = kx_KillStreakHandler::Instance()->currentMissileExecuter.get();
        ASSERT_NE(gust, nullptr);
        ASSERT_TRUE(gust->waiting()) << "the minimap waits for a point";
        gust->OnPointPicked({40, 0, 40});  // away from everyone
    }
    r.room().StepFor(3.0f);
    for (const char* v : {"alice", "bob", "carol", "dave"})
        EXPECT_EQ(r.probe(v).missilesDropped, 3) << v;
    EXPECT_EQ(r.saw("FRIENDLY AIRSTREAK INCOMING"), (Names{"alice", "carol"}));
    EXPECT_EQ(r.saw("ENEMY AIRSTREAK INCOMING"), (Names{"bob", "dave"}));
    EXPECT_FALSE(r.handler("alice").isExecutingAbility);

    r.room().StepFor(1.0f);  // the strike's notice has gone
    ASSERT_TRUE(r.use("alice", AbilityType::Helicopter));
    ASSERT_TRUE(r.room().StepUntil(
        [&] {
            for (const char* v : {"alice", "bob", "carol", "dave"})
                if (r.liveHelicopters(v) != 1) return false;
            return true;
        },
        5.0f))
        << "the helicopter appears on every client";
    EXPECT_EQ(r.saw("FRIENDLY HELICOPTER SUPPORT IN COMING"), (Names{"alice", "carol"}));
    EXPECT_EQ(r.saw("ENEMY HELICOPTER SUPPORT IN COMING"), (Names{"bob", "dave"}));
    {
        // bob fires alice's helicopter: only its owner may.
        auto shots = [&](const char* v) {
            int n = 0;
            for (auto* h : r.client(v).world.findObjectsOfType<kx_HelicopterSupportAI>(true))
                n += h->shotsFired;
            return n;
        };
        const int carolBefore = shots("carol");
        {
            engine::World::Scope scope(r.client("bob").world);
            for (auto* h : r.client("bob").world.findObjectsOfType<kx_HelicopterSupportAI>(true))
                h->GetComponent<net::NetworkView>()->RPC("RPCHeliFire", net::RpcTarget::Others,
                                                         engine::Vector3{0, 1, 0});
        }
        r.room().StepFor(0.5f);
        EXPECT_TRUE(r.client("carol").world.log().contains(
            engine::LogLevel::Warning,
            "Ignored \"RPCHeliFire\" from actor " + std::to_string(r.actorOf("bob"))));
        EXPECT_EQ(shots("carol") - carolBefore, 0) << "the forged shot was not fired";
    }

    if (waitForShots) {
        // Hits land only through the owner's client: every copy counts the same ones.
        ASSERT_TRUE(r.room().StepUntil(
            [&] { return r.driver().HelicopterHits("alice", "alice") > 0; }, 40.0f))
            << "the helicopter found an enemy";
        r.room().StepFor(1.0f);
        const int hits = r.driver().HelicopterHits("alice", "alice");
        for (const char* v : {"bob", "carol", "dave"})
            EXPECT_EQ(r.driver().HelicopterHits(v, "alice"), hits) << v;
        int mirrored = 0;
        for (auto* h : r.client("bob").world.findObjectsOfType<kx_HelicopterSupportAI>(true))
            mirrored += h->shotsFired;
        EXPECT_GT(mirrored, 0) << "bob's client fired the owner's shots as mirrors";
        EXPECT_TRUE(sounded(r, "alice", engine::AudioEvent::Kind::Play, "helicopter.fire"))
            << "the owner's gun sounds while it shoots";
    }

    // Alice dies and comes back: her helicopter follows her new life.
    r.kill("dave", "alice");
    ASSERT_TRUE(r.room().StepUntil([&] { return r.copies("alice") == 4; }, 20.0f));
    r.room().StepFor(0.5f);
    engine::World::Scope scope(r.client("alice").world);
    kx_HelicopterSupportAI* heli = nullptr;
    for (auto* h : r.client("alice").world.findObjectsOfType<kx_HelicopterSupportAI>(true))
        heli = h;
    ASSERT_NE(heli, nullptr);
    ASSERT_NE(r.client("alice").player(), nullptr);
    EXPECT_EQ(heli->followTarget.get(), &r.client("alice").player()->transform());
}

}  // namespace progression_test
