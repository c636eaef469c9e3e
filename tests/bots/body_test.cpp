// A bot's body on one world: hit boxes and the damage step, team damage, death, the target
// switch on a hit, repeating damage, and the weapon's pellets, magazine, reload and throw.
#include <gtest/gtest.h>

#include <cmath>

#include "bots/kx_ai_hit_box.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "bots/kx_ai_weapon.h"
#include "core/kx_event_handler.h"
#include "match/kx_game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/net/views/network_view.h"
#include "player/damage_data.h"
#include "tests/bots/bot_fixture.h"
#include "weapons/kx_shot_probe.h"

namespace bots_test {
namespace {

using namespace Korvo::Runtime::AI;

// Puts bots into a simulated world and checks what hits do to them and what their weapons send
// out. The damage tests pass a hit to a hit box or directly to the health component, then read the
// health, the death flag and the target. Tests that run through a table destroy the bot and step
// the world after each row. The weapon tests arm a bot, keep its brain from acting and compare
// shot counts before and after firing. Burning and reloading move on as the test steps the world.
// The throw test at the end needs no world, only the launch formula.
class Body : public BotWorld {
  protected:
    static kx_AIShooterHealth& health(kx_AIShooterAgent& b) { return *b.AIHealth; }
    static kx_AIHitBox* box(kx_AIShooterAgent& b, bool head) {
        // Gives the first box of the wanted kind. The tests dereference the result at once, so the
        // fixture's bot must have both a head and a body box.
        for (kx_AIHitBox* h : b.gameObject().GetComponentsInChildren<kx_AIHitBox>(true))
            if (h->isHead == head) return h;
        return nullptr;
    }
    // The attacker is on Team2 unless told otherwise, while most bots here are on Team1, so a
    // plain record is an enemy's hit.
    static DamageData record(int damage, int gunId = 0, Team team = Team::Team2) {
        DamageData e;
        e.Damage = damage;
        e.GunID = gunId;
        KorvoPlayer attacker;
        attacker.Name = "Ann";
        attacker.Team = team;
        e.KorvoActor = attacker;
        return e;
    }
};

TEST_F(Body, AHeadBoxDeals100WhateverTheWeaponAndOddGunIdsAreSafe) {
    struct Case {
        const char* what;
        bool head;
        int damage;
        int gunId;
        int healthAfter;
    };
    // Bots start at 100 health: a body hit of 28 leaves 72, while a head hit takes 100 whether the
    // weapon deals 5 or 400. The result is 0 in both cases, not -300. The last two rows use ids
    // that cannot index a weapon table and must still do their plain damage.
    const Case cases[] = {
        {"a body box takes the damage as it comes", false, 28, 0, 72},
        {"a head box takes 100 for a weak weapon", true, 5, 6, 0},
        {"a head box takes 100 for a strong one too", true, 400, 4, 0},
        {"a fall's weapon id lies outside the table", false, 10, 103, 90},
        {"a custom icon's id is negative", false, 10, -2, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
        box(b, c.head)->ReceiveDamage(record(c.damage, c.gunId));
        EXPECT_EQ(health(b).Health, c.healthAfter);
        EXPECT_EQ(b.isDeath, c.healthAfter <= 0);
        // The step after Destroy lets the world settle, so the next row's bot does not share its
        // spot with this one.
        engine::Destroy(&b.gameObject());
        world().step();
    }
}

TEST_F(Body, TeamMatesDoNoDamageInTeamModesAndAnyoneDoesAlone) {
    struct Case {
        GameMode mode;
        Team botTeam, attacker;
        int healthAfter;
    };
    // A hit of 30 leaves 70 or is ignored. In the FFA row bot and attacker carry the same team
    // value, so equal teams alone must not count as team mates.
    for (const Case& c : {Case{GameMode::TDM, Team::Team1, Team::Team1, 100},
                          Case{GameMode::TDM, Team::Team1, Team::Team2, 70},
                          Case{GameMode::FFA, Team::All, Team::All, 70}}) {
        SCOPED_TRACE(std::string(enumName(c.mode)) + " " + std::string(enumName(c.attacker)));
        kx_AIShooterAgent& b = bot(c.botTeam, {0, 0, 0}, c.mode);
        b.AITeam = c.botTeam;
        // The health component has its own copy of the mode and a flag for having received it.
        // Both are set by hand before the hit, so the row's mode is the one that applies.
        health(b).mGameMode = c.mode;
        health(b).GameModeDownloaded = true;
        box(b, false)->ReceiveDamage(record(30, 0, c.attacker));
        EXPECT_EQ(health(b).Health, c.healthAfter);
        engine::Destroy(&b.gameObject());
        world().step();
    }
}

TEST_F(Body, DeathStopsTheBotMarksItsNamesAndIgnoresLaterHits) {
    kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
    // Read before the hit, since death adds " (die)" to the object's name.
    const std::string name = b.AIName();
    // One point is enough to kill, as a head box deals 100 whatever the record says.
    box(b, true)->ReceiveDamage(record(1));
    EXPECT_TRUE(b.isDeath);
    EXPECT_FALSE(b.isEnabled());
    EXPECT_EQ(b.gameObject().name(), name + " (die)");
    EXPECT_EQ(b.AimTarget()->gameObject().name().find("(die)") != std::string::npos, true);
    EXPECT_TRUE(b.Agent->isStopped());
    // The later hit is compared with the health right after death, so the test does not depend on
    // what that value is.
    const int after = health(b).Health;
    box(b, false)->ReceiveDamage(record(30));
    EXPECT_EQ(health(b).Health, after);
}

TEST_F(Body, AHitMakesTheAttackerTheTargetWhenItIsSevenMetresNearer) {
    // One manager serves all the rows; its list of actors is emptied after each.
    engine::GameObject& gm = engine::GameObject::Create(world(), "GameManager");
    gm.AddComponent<kx_GameManager>();
    struct Case {
        const char* what;
        float targetAt, attackerAt;
        bool switches;
    };
    // The gap decides: 20 - 10 = 10 metres is at least seven, so the bot switches; 20 - 15 = 5 is
    // not. A negative targetAt means no target, and then even an attacker 30 metres away is taken.
    const Case cases[] = {
        {"target 20 m away, attacker 10 m", 20, 10, true},
        {"target 20 m away, attacker 15 m", 20, 15, false},
        {"no target at all", -1, 30, true},
    };
    // Each target gets a view id of its own, so the id passed to DoDamage names exactly one
    // attacker.
    int view = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
        const engine::Vector3 at = b.transform().position();
        engine::Transform* t =
            c.targetAt > 0 ? &target(at + engine::Vector3{0, 0, c.targetAt}, view++) : nullptr;
        // The attacker stands to the side and the target ahead, each measured from the bot along
        // one axis, so the distances are exactly those in the table.
        engine::Transform& attacker = target(at + engine::Vector3{c.attackerAt, 0, 0}, view++);
        KorvoPlayer actor(attacker.gameObject().GetComponent<net::NetworkView>(), true, true);
        actor.Name = "Ann";
        actor.Team = Team::Team2;
        // The handler receives a pointer to a local variable. The matching call with nullptr below
        // has to run before actor goes out of scope at the end of the row.
        kx_EventHandler::OnRemoteActorChange(actor.Name, &actor, true);
        b.Target = t;
        b.AgentState = AIAgentState::Looking;
        health(b).DoDamage(10, "Assault Rifle", attacker.position(),
                           attacker.gameObject().GetComponent<net::NetworkView>()->viewID(), false,
                           Team::Team2, false, 0);
        EXPECT_EQ(health(b).Health, 90);
        EXPECT_EQ(b.Target.get() == &attacker, c.switches);
        if (c.switches) {
            EXPECT_TRUE(b.personal);
        }
        kx_EventHandler::OnRemoteActorChange(actor.Name, nullptr, false);
        // Leaves no actor of this row in the list for the next one to find.
        kx_GameManager::Instance()->OthersActorsInScene.clear();
        engine::Destroy(&b.gameObject());
        world().step();
    }
}

TEST_F(Body, RepeatingDamageBurnsAtOnceAndEverySecondUntilCancelled) {
    kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
    kx_AIShooterHealth& h = health(b);
    h.DoRepetingDamage(5, 1.0f, std::nullopt);
    EXPECT_EQ(h.Health, 95);
    // The first 5 points went at once; the ticks after one and two seconds take 10 more. The extra
    // 0.05 s makes sure the second tick is inside the stepped time.
    world().stepFor(2.05f);
    EXPECT_EQ(h.Health, 85);
    h.CancelRepetingDamage();
    world().stepFor(2.0f);
    // Two more seconds would have brought this to 75 had the damage gone on.
    EXPECT_EQ(h.Health, 85);
}

class Weapon : public BotWorld {
  protected:
    // A bot with its weapon `index` in hand and a target `distance` ahead in plain sight.
    kx_AIShooterWeapon& armed(int index, float distance) {
        kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
        b.isGameStarted = false;  // the test pulls the trigger, not the brain
        kx_AIShooterWeapon& w = *b.AIWeapon;
        w.SyncAIWeapon(index);
        b.Target = &target(b.transform().position() + engine::Vector3{0, 1.3f, distance}, 950);
        // Set by hand because the brain, switched off above, is not there to look for the target.
        b.playerInFront = true;
        return w;
    }
    // The count covers the whole world and is not reset here, so the tests compare differences.
    std::int64_t shots() { return kx_ShotProbe::Of(world()).shots(); }
};

TEST_F(Weapon, AShotgunShotSendsEveryPelletAndSpendsOneRound) {
    kx_AIShooterWeapon& w = armed(2, 8);  // BotTeam1's third weapon: the pump shotgun
    ASSERT_EQ(w.Weapon->bulletsPerShot, 6);
    const int before = w.bullets;
    const std::int64_t shotsBefore = shots();
    w.Fire(FireReason::Normal);
    // The probe counts pellets and the magazine counts rounds: one pull is six of the former and
    // one of the latter.
    EXPECT_EQ(shots() - shotsBefore, 6);
    EXPECT_EQ(w.bullets, before - 1);
    // Within the fire rate nothing more leaves.
    w.Fire(FireReason::Normal);
    EXPECT_EQ(shots() - shotsBefore, 6);
}

TEST_F(Weapon, AnEmptyMagazineFiresNothingUntilTheReloadEnds) {
    kx_AIShooterWeapon& w = armed(0, 8);
    // With a single round left, the next shot empties the magazine and starts the reload.
    w.bullets = 1;
    const std::int64_t before = shots();
    w.Fire(FireReason::Forced);
    EXPECT_EQ(shots() - before, 1);
    EXPECT_FALSE(w.canFire);
    // The reload takes 0.25 + 3 * 0.5 = 1.75 s, so after one second it is still running and even a
    // forced shot must not leave. The 1.2 s below bring the total to 2.2 s, past its end.
    world().stepFor(1.0f);
    w.Fire(FireReason::Forced);
    EXPECT_EQ(shots() - before, 1);
    world().stepFor(1.2f);  // 0.25 s, then three reload sounds 0.5 s apart
    EXPECT_TRUE(w.canFire);
    EXPECT_EQ(w.bullets, w.Weapon->Bullets);
    w.Fire(FireReason::Forced);
    EXPECT_EQ(shots() - before, 2);
}

TEST(LaunchVelocity, AThrowLandsOnItsTargetOrFallsBackToAFlatLob) {
    const engine::Vector3 g{0, -9.81f, 0};
    struct Case {
        engine::Vector3 from, to;
        bool reachable;
    };
    // At 15 m/s on level ground a throw carries at most 15 * 15 / 9.81, about 23 m. The first two
    // targets, 12 m and 10 m away, are within reach; the one at 60 m is not.
    for (const Case& c : {Case{{0, 1.5f, 0}, {0, 0, 12}, true}, Case{{0, 1.5f, 0}, {8, 3, 6}, true},
                          Case{{0, 0, 0}, {0, 0, 60}, false}}) {
        const engine::Vector3 v = kx_AIShooterWeapon::LaunchVelocity(c.from, c.to, g);
        if (!c.reachable) {
            // The fallback throws along the line to the target at 15 m/s with a fixed upward part.
            // For the 60 m row, d is (0, 0, 1) and v is (0, 10.5, 15).
            const engine::Vector3 d = (c.to - c.from).normalized();
            EXPECT_NEAR(v.x, d.x * 15, 1e-3);
            EXPECT_NEAR(v.y, 0.7f * 15, 1e-3);
            EXPECT_NEAR(v.z, d.z * 15, 1e-3);
            continue;
        }
        // A throw that can reach changes only its angle; the speed stays at 15.
        EXPECT_NEAR(v.magnitude(), 15.0f, 0.05f);
        // The flight passes the target: at the time it covers the horizontal distance it is
        // at the target's height.
        const float horizontal = std::hypot(c.to.x - c.from.x, c.to.z - c.from.z);
        // Horizontal speed does not change in flight, so distance divided by that speed gives the
        // time of passing the target. Gravity then adds half g times t squared to the straight
        // path.
        const float t = horizontal / std::hypot(v.x, v.z);
        const engine::Vector3 p = c.from + v * t + g * (0.5f * t * t);
        EXPECT_NEAR((p - c.to).magnitude(), 0.0f, 0.05f);
    }
}

}  // namespace
}  // namespace bots_test
