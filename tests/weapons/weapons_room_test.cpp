// Weapons across the clients of one room: Ann and Dee (Team1) against Ben and Cid (Team2)
// on the Yard, every client a World on the loopback room service. A shooter's bullets hurt
// the same on every copy, mirrored shots hurt nothing, a kill is credited once; team mates
// are spared without friendly fire; a grenade's falloff reaches everyone alike; a shotgun
// round is ten mirrored pellets for one round; a rocket bursts once; a molotov burns in its
// thrower's name; a dropped weapon is taken with its rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/kx_event_handler.h"
#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "game/sim_room.h"
#include "game/sim_weapons.h"
#include "periphery/kx_crosshair.h"
#include "platform/connections/local_services.h"
#include "platform/engine/input.h"
#include "player/kx_damage_area.h"
#include "player/kx_gun_pick_up.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_health_manager.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_explosion_damage.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_shot_probe.h"

namespace {

using engine::Vector3;

constexpr float kProtection = 5.5f;  // past every spawn's protection

class WeaponsRoom : public ::testing::Test {
  protected:
    explicit WeaponsRoom(bool friendlyFire = false) {
        game::SimRoom::Options o;
        o.friendlyFire = friendlyFire;
        room_ = std::make_unique<game::SimRoom>(o, game::LocalConnection(services_));
    }

    game::SimRoom& room() { return *room_; }
    game::SimClient& client(const std::string& nick) { return *room_->find(nick); }

    // Ann, Dee (Team1), Ben, Cid (Team2) at the given places, past their protection.
    void teams(Vector3 ann, Vector3 dee, Vector3 ben, Vector3 cid) {
        for (const char* nick : {"Ann", "Dee", "Ben", "Cid"})
            ASSERT_TRUE(room_->Join(room_->AddClient(nick))) << nick;
        spawn("Ann", Team::Team1, ann);
        spawn("Dee", Team::Team1, dee);
        spawn("Ben", Team::Team2, ben);
        spawn("Cid", Team::Team2, cid);
        // The round starts as the match clock starts it: weapons now take input.
        for (const auto& c : room_->clients()) {
            engine::World::Scope scope(c->world);
            kx_EventHandler::CallOnMatchStart();
        }
        room_->StepFor(kProtection);
    }
    void spawn(const std::string& nick, Team team, Vector3 at) {
        room_->Spawn(client(nick), team, at);
        ASSERT_TRUE(room_->StepUntil([&] { return copies(nick) == 4; }, 5.0f)) << nick;
    }
    std::size_t copies(const std::string& nick) {
        std::size_t n = 0;
        for (const auto& c : room_->clients()) n += c->copyOf(nick) ? 1 : 0;
        return n;
    }
    // `nick`'s health on every client (-1 where it has no copy).
    std::vector<float> healths(const std::string& nick) {
        std::vector<float> out;
        for (const auto& c : room_->clients()) {
            engine::GameObject* copy = c->copyOf(nick);
            out.push_back(copy ? copy->GetComponent<kx_PlayerHealthManager>()->health : -1.0f);
        }
        return out;
    }
    bool agree(const std::string& nick) {
        const std::vector<float> h = healths(nick);
        for (float v : h)
            if (std::fabs(v - h.front()) > 0.01f) return false;
        return true;
    }
    // Lets the calls arrive everywhere.
    void settle() { room_->StepFor(0.5f); }
    // The point a shooter aims at: the chest of `nick`'s copy in the shooter's World.
    Vector3 chestOf(const std::string& shooter, const std::string& nick) {
        engine::GameObject* copy = client(shooter).copyOf(nick);
        return copy ? copy->transform().position() + Vector3{0, 0.3f, 0} : Vector3{};
    }
    void burst(const std::string& shooter, float seconds) {
        game::HoldFire(client(shooter), true);
        room_->StepFor(seconds);
        game::HoldFire(client(shooter), false);
        settle();
    }
    // Hits applied to `victim`'s copy on `viewer`'s client, by attacker.
    int hitsOn(const std::string& viewer, const std::string& victim, const std::string& by = {},
               int gunId = -1) {
        engine::World::Scope scope(client(viewer).world);
        int n = 0;
        for (const HealthProbeEvent& e : kx_HealthProbe::Events())
            if (e.kind == HealthProbeEvent::Kind::Hit && e.victim == victim &&
                (by.empty() || e.attacker == by) && (gunId < 0 || e.gunId == gunId))
                ++n;
        return n;
    }
    int kills(const std::string& nick) {
        engine::World::Scope scope(client(nick).world);
        return kx_ExtensionsNet::GetKills(client(nick).client().localPlayer());
    }
    int score(const std::string& nick) {
        engine::World::Scope scope(client(nick).world);
        return kx_ExtensionsNet::GetPlayerScore(client(nick).client().localPlayer());
    }
    int gunId(const char* name) {
        engine::World::Scope scope(client("Ann").world);
        return kx_GameData::Instance()->GetWeaponID(name);
    }
    // Pooled bullets that have been set up as mirrors of another client's shots so far.
    int mirroredBulletsIn(const std::string& viewer) {
        int n = 0;
        for (kx_Bullet* b : client(viewer).world.findObjectsOfType<kx_Bullet>(true))
            n += b->bulletData.isNetwork ? 1 : 0;
        return n;
    }

    connections::LocalServices services_;
    std::unique_ptr<game::SimRoom> room_;
};

class FriendlyFireRoom : public WeaponsRoom {
  protected:
    FriendlyFireRoom() : WeaponsRoom(true) {}
};

}  // namespace

TEST_F(WeaponsRoom, AnEnemysBulletsHurtTheSameOnEveryCopyAndMirrorsHurtNothing) {
    teams({-6, 1, -15}, {-10, 1, -12}, {6, 1, -15}, {12, 1, -9});
    game::AimAt(client("Ann"), chestOf("Ann", "Ben"));
    burst("Ann", 0.12f);  // two shots: 56 of Ben's 100
    const std::vector<float> ben = healths("Ben");
    EXPECT_TRUE(agree("Ben")) << ::testing::PrintToString(ben);
    const int hits = hitsOn("Ben", "Ben");
    ASSERT_GT(hits, 0) << "Ann's burst hit";
    EXPECT_FLOAT_EQ(ben.front(), 100.0f - 28.0f * static_cast<float>(hits));
    // Every copy applied exactly Ann's hits, though every client flew her bullets.
    for (const char* viewer : {"Ann", "Dee", "Ben", "Cid"}) {
        EXPECT_EQ(hitsOn(viewer, "Ben"), hits) << viewer;
        EXPECT_EQ(hitsOn(viewer, "Ben", "Ann"), hits) << viewer;
    }
    for (const char* viewer : {"Dee", "Ben", "Cid"})
        EXPECT_GT(mirroredBulletsIn(viewer), 0) << viewer << " saw no mirrored bullet";
    {
        engine::World::Scope scope(client("Ann").world);
        EXPECT_EQ(kx_ShotProbe::Of(client("Ann").world).hits(), hits);
        EXPECT_EQ(kx_Crosshair::Instance()->hitCount, hits) << "a hit marker per applied hit";
    }

    // On to the kill: credited once, to Ann.
    game::AimAt(client("Ann"), chestOf("Ann", "Ben"));
    game::HoldFire(client("Ann"), true);
    ASSERT_TRUE(room().StepUntil([&] { return copies("Ben") == 0; }, 5.0f));
    game::HoldFire(client("Ann"), false);
    room().StepFor(1.0f);
    EXPECT_EQ(kills("Ann"), 1);
    EXPECT_EQ(kills("Dee"), 0);
    engine::World::Scope scope(client("Ann").world);
    const auto& rewards = kx_GameData::Instance()->ScoreReward;
    EXPECT_TRUE(score("Ann") == rewards.ScorePerKill ||
                score("Ann") == rewards.ScorePerKill + rewards.ScorePerHeadShot)
        << score("Ann");
}

TEST_F(WeaponsRoom, WithoutFriendlyFireATeamMateIsSparedAndNothingIsSent) {
    teams({-6, 1, -15}, {6, 1, -15}, {12, 1, -9}, {-12, 1, -9});
    game::AimAt(client("Ann"), chestOf("Ann", "Dee"));
    burst("Ann", 0.3f);
    EXPECT_EQ(healths("Dee"), (std::vector<float>{100, 100, 100, 100}));
    for (const char* viewer : {"Ann", "Dee", "Ben", "Cid"})
        EXPECT_EQ(hitsOn(viewer, "Dee"), 0) << viewer;
    engine::World::Scope scope(client("Ann").world);
    EXPECT_GT(kx_ShotProbe::Of(client("Ann").world).hits(), 0) << "the bullets did reach her";
}

TEST_F(FriendlyFireRoom, WithFriendlyFireATeamMatesHitsCount) {
    teams({-6, 1, -15}, {6, 1, -15}, {12, 1, -9}, {-12, 1, -9});
    game::AimAt(client("Ann"), chestOf("Ann", "Dee"));
    burst("Ann", 0.3f);
    EXPECT_TRUE(agree("Dee"));
    EXPECT_LT(healths("Dee").front(), 100.0f);
    EXPECT_GT(hitsOn("Dee", "Dee", "Ann"), 0);
}

TEST_F(WeaponsRoom, AGrenadeHurtsEveryoneInReachByFalloffAlikeOnEveryClient) {
    // Cid drops a grenade at his feet, a little to the west; Ann stands south of him and Dee
    // further north, where no one shields anyone; Ben is out of reach.
    teams({10, 1, -18}, {10, 1, -10}, {-15, 1, 15}, {10, 1, -15});
    game::EquipNow(client("Cid"), gunId("Frag Grenade"));
    room().StepFor(1.0f);
    game::AimAt(client("Cid"),
                client("Cid").player()->transform().position() + Vector3{0.3f, -1.0f, 0});
    game::TapFire(client("Cid"));
    kx_ExplosionDamage* blast = nullptr;
    Vector3 at;
    ASSERT_TRUE(room().StepUntil(
        [&] {
            blast = client("Cid").world.findObjectOfType<kx_ExplosionDamage>();
            if (blast) at = blast->transform().position();
            return blast && blast->detonated();
        },
        6.0f));
    const float radius = blast->explosionRadius;
    const float damage = blast->explosionDamage;
    // What each copy must show: the falloff from where it burst; -1 where a copy died.
    const auto expected = [&](const std::string& nick) {
        const Vector3 target = client(nick).player()->transform().position();
        const int hurt = kx_ExplosionDamage::Falloff(damage, radius, Vector3::Distance(at, target));
        return hurt >= 100 ? -1.0f : 100.0f - static_cast<float>(hurt);
    };
    const float ann = expected("Ann"), dee = expected("Dee"), cid = expected("Cid");
    room().StepFor(1.5f);
    EXPECT_LT(ann, 100.0f);
    EXPECT_LT(dee, 100.0f);
    EXPECT_LT(ann, dee) << "nearer hurts more";
    EXPECT_EQ(healths("Ann"), std::vector<float>(4, ann));
    EXPECT_EQ(healths("Dee"), std::vector<float>(4, dee));
    EXPECT_EQ(healths("Ben"), std::vector<float>(4, 100.0f)) << "Cid's team mate is spared";
    // The thrower himself, as the game's self-damage setting says (on in the shipped data).
    {
        engine::World::Scope scope(client("Cid").world);
        ASSERT_TRUE(kx_GameData::Instance()->SelfGrenadeDamage);
    }
    EXPECT_LT(cid, 100.0f);
    EXPECT_EQ(healths("Cid"), std::vector<float>(4, cid));
}

TEST_F(WeaponsRoom, AShotgunRoundIsTenMirroredPelletsForOneRound) {
    teams({-6, 1, -15}, {-10, 1, -12}, {6, 1, -15}, {12, 1, -9});
    ASSERT_TRUE(game::EquipNow(client("Ann"), gunId("Pump Shotgun")));
    room().StepFor(1.0f);
    kx_Gun* shotgun = game::GunInHand(client("Ann"));
    ASSERT_NE(shotgun, nullptr);
    const int rounds = shotgun->bulletsLeft;
    game::AimAt(client("Ann"), chestOf("Ann", "Ben") + Vector3{0, 4, 0});  // over his head
    game::TapFire(client("Ann"));
    int seen = 0;
    room().StepUntil(
        [&] {
            seen = std::max(seen, mirroredBulletsIn("Dee"));
            return seen >= shotgun->pelletsPerShot;
        },
        2.0f);
    EXPECT_EQ(seen, shotgun->pelletsPerShot);
    EXPECT_EQ(shotgun->bulletsLeft, rounds - 1);
}

TEST_F(WeaponsRoom, ARocketBurstsOnceAndItsHitCountsOnce) {
    teams({-6, 1, -15}, {-10, 1, -12}, {6, 1, -15}, {12, 1, -9});
    const int launcher = gunId("Rocket Launcher");
    ASSERT_TRUE(game::EquipNow(client("Ann"), launcher));
    room().StepFor(1.0f);
    game::AimAt(client("Ann"), client("Ann").copyOf("Ben")->transform().position() +
                                   Vector3{0, -0.9f, 0});  // at his feet
    game::TapFire(client("Ann"));
    room().StepFor(1.5f);
    EXPECT_EQ(client("Ann").world.findObjectsOfType<kx_ExplosionDamage>().size(), 1u);
    for (const char* viewer : {"Ann", "Dee", "Ben", "Cid"})
        EXPECT_EQ(hitsOn(viewer, "Ben", "Ann", launcher), 1) << viewer;
    EXPECT_TRUE(agree("Ben"));
    EXPECT_LT(healths("Ben").front(), 100.0f);
}

TEST_F(WeaponsRoom, ABotsStrayBulletNeverHurtsItsOwnTeam) {
    teams({-6, 1, -15}, {6, 1, -15}, {12, 1, -9}, {-12, 1, -9});
    // On the master's client (Ann, Team1) a Team2 bot's bullet flies into Ben (Team2): the
    // copy of an enemy of the master takes any damage, so only the bullet's own team rule
    // spares him. Then into Dee (Team1), the bot's enemy.
    const auto botShot = [&](const char* target) {
        game::SimClient& ann = client("Ann");
        engine::World::Scope scope(ann.world);
        const Vector3 from{0, 1.3f, -15};
        const Vector3 to = ann.copyOf(target)->transform().position() + Vector3{0, 0.3f, 0};
        engine::GameObject* go = kx_ObjectPooling::Instance()->Instantiate(
            "bullet", from, engine::Quaternion::LookRotation(to - from));
        BulletData data;
        data.Damage = 30.0f;
        data.Speed = 300.0f;
        data.Position = from;
        KorvoPlayer bot;
        bot.Name = "Bot1";
        bot.isRealPlayer = false;
        bot.Team = Team::Team2;
        data.KorvoActor = bot;
        kx_Bullet& b = *go->GetComponent<kx_Bullet>();
        b.SetUp(data);
        b.AISetUp("Bot1", 0, Team::Team2);
    };
    botShot("Ben");
    settle();
    EXPECT_EQ(healths("Ben"), std::vector<float>(4, 100.0f));
    botShot("Dee");
    settle();
    EXPECT_TRUE(agree("Dee"));
    EXPECT_LT(healths("Dee").front(), 100.0f);
}

TEST_F(WeaponsRoom, AMolotovsFireBurnsEachEnemyOnItsOwnClientInTheThrowersName) {
    // Cid throws at the ground before Ann.
    teams({10, 1, -18}, {-10, 1, 12}, {-15, 1, 15}, {10, 1, -12});
    const int molotov = gunId("Molotov");
    ASSERT_TRUE(game::EquipNow(client("Cid"), molotov));
    room().StepFor(1.0f);
    game::AimAt(client("Cid"), {10, 0, -16});
    game::TapFire(client("Cid"));
    ASSERT_TRUE(room().StepUntil(
        [&] {
            for (const auto& c : room().clients())
                if (!c->world.findObjectOfType<kx_DamageArea>()) return false;
            return true;
        },
        4.0f))
        << "the fire is made on every client";
    room().StepFor(2.6f);
    const std::vector<float> ann = healths("Ann");
    EXPECT_LT(ann.front(), 100.0f);
    EXPECT_TRUE(agree("Ann"));
    EXPECT_GE(hitsOn("Ann", "Ann", "Cid", molotov), 2) << "burns credited to the thrower";
    EXPECT_EQ(hitsOn("Ann", "Ann", "Ann"), 0) << "never to the one burning";
    for (const char* other : {"Dee", "Ben"})
        EXPECT_EQ(healths(other), std::vector<float>(4, 100.0f)) << other << " is out of it";
    // Ann walks out: the burning stops.
    {
        engine::World::Scope scope(client("Ann").world);
        client("Ann").player()->transform().setPosition({-10, 1.1f, 8});
    }
    room().StepFor(1.0f);
    const int burns = hitsOn("Ann", "Ann", "Cid", molotov);
    room().StepFor(2.0f);
    EXPECT_EQ(hitsOn("Ann", "Ann", "Cid", molotov), burns);
}

TEST_F(WeaponsRoom, ADroppedWeaponLiesOnEveryClientAndTheTakerGetsItsRounds) {
    teams({-6, 1, -15}, {-10, 1, -12}, {6, 1, -15}, {12, 1, -9});
    const int battle = gunId("Battle Rifle");
    const int assault = gunId("Assault Rifle");
    ASSERT_TRUE(game::EquipNow(client("Ann"), battle));
    room().StepFor(1.0f);
    {
        engine::World::Scope scope(client("Ann").world);
        kx_Gun* rifle = game::GunInHand(client("Ann"));
        rifle->bulletsLeft = 7;
        rifle->numberOfClips = 2 * rifle->bulletsPerClip;
        game::GunManagerOf(client("Ann"))->ThrwoCurrent(false, {-10, 1.5f, -10});
    }
    const auto floorWeapons = [&](const std::string& viewer, int gunID) {
        std::vector<kx_GunPickUp*> out;
        for (kx_GunPickUp* p : client(viewer).world.findObjectsOfType<kx_GunPickUp>())
            if (p->GunID == gunID && !p->gameObject().isDestroying()) out.push_back(p);
        return out;
    };
    room().StepFor(1.0f);
    for (const char* viewer : {"Ann", "Dee", "Ben", "Cid"})
        ASSERT_EQ(floorWeapons(viewer, battle).size(), 1u) << viewer;
    room().StepFor(1.5f);  // a freshly dropped weapon is not taken at once
    // Dee steps onto it and takes it; his rifle, in the same slot, goes to the floor.
    {
        engine::World::Scope scope(client("Dee").world);
        kx_GunPickUp* lying = floorWeapons("Dee", battle).front();
        EXPECT_EQ(lying->Info.Clips, 2);
        EXPECT_EQ(lying->Info.Bullets, 7);
        client("Dee").player()->transform().setPosition(lying->transform().position() +
                                                        Vector3{0, 1.0f, 0});
    }
    room().StepFor(0.3f);
    engine::Input::of(client("Dee").world).scripted().tap(engine::KeyCode::E);
    room().StepFor(4.0f);
    kx_Gun* taken = game::GunInHand(client("Dee"));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GunID, battle);
    EXPECT_EQ(taken->bulletsLeft, 7);
    EXPECT_EQ(taken->numberOfClips, 2 * taken->bulletsPerClip);
    for (const char* viewer : {"Ann", "Dee", "Ben", "Cid"}) {
        EXPECT_TRUE(floorWeapons(viewer, battle).empty()) << viewer;
        EXPECT_EQ(floorWeapons(viewer, assault).size(), 1u) << viewer;
    }
}
