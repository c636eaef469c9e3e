// Bullets, projectiles and blasts as physical things: flight and range, what each surface
// tag does, the pool's reuse, thrown projectiles and rockets against their own shooter,
// and the blast's falloff.
#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/rigidbody.h"
#include "weapons/i_weapon.h"
#include "weapons/kx_explosion_damage.h"
#include "weapons/kx_grenade_launcher_projectile.h"
#include "weapons/kx_projectile.h"
#include "weapons/kx_shot_probe.h"
#include "weapons/kx_weapon_match.h"
#include "weapons_fixture.h"

using namespace weapons_test;
using engine::Quaternion;
using engine::Vector3;

namespace {

// Shots here come from the fixture's shared pool, and a finished bullet is switched off, not
// destroyed. Its reference therefore stays valid for checks on activeSelf after the flight.
class Bullets : public WeaponWorld {
  protected:
    // The pool places and turns the bullet first, then SetUp starts the flight with its data. A
    // range of 0 means no limit.
    kx_Bullet& fire(Vector3 from, Vector3 direction, float range, float speed = 200.0f) {
        engine::GameObject* go =
            pool->Instantiate("bullet", from, Quaternion::LookRotation(direction));
        // GoogleTest's ASSERT macros return without a value, so a helper that returns a reference
        // has to use EXPECT.
        EXPECT_NE(go, nullptr);
        kx_Bullet& b = *go->GetComponent<kx_Bullet>();
        BulletData data;
        data.Speed = speed;
        data.Range = range;
        data.Damage = 35;
        data.Position = from;
        b.SetUp(data);
        return b;
    }
    engine::GameObject& block(const char* tag, Vector3 at) {
        engine::GameObject& go = engine::GameObject::Create(tag);
        go.setTag(tag);
        go.transform().setPosition(at);
        // The box is wide in x and y and thin in z, for shots along z. Centred at z 10, its near
        // face lies at 9.75.
        go.AddComponent<physics::BoxCollider>().setSize({4, 4, 0.5f});
        return go;
    }
};

// Decals that are shown, by the pool they came from.
int shownDecals(engine::World& world, std::string_view prefab) {
    int n = 0;
    // Hidden pool copies carry the same name, so the active check is what separates shown decals
    // from those waiting for use.
    for (const auto& go : world.objects())
        if (go->activeInHierarchy() && go->name() == prefab) ++n;
    return n;
}

}  // namespace

TEST_F(Bullets, RangeEndsTheFlightAndNoRangeFliesItsWholeLife) {
    // At 200 units per second, 300 units take 1.5 s. The bullet must still fly after 1.4 s, at
    // about 280, and be gone after 1.6 s.
    kx_Bullet& ranged = fire({0, 60, 0}, {0, 1, 1}, 300.0f);
    stepFor(1.4f);
    EXPECT_TRUE(ranged.gameObject().activeSelf());
    stepFor(0.2f);
    EXPECT_FALSE(ranged.gameObject().activeSelf());
    // The range is checked once per step, so a bullet may overshoot by one step's travel, 200 / 60
    // or about 3.3 units, plus a small margin.
    EXPECT_NEAR(ranged.totalTraveledDistance, 300.0f, 200.0f / 60.0f + 0.5f);

    // Without a range only the life timer ends the flight, and the two checks place that end
    // between 2.9 and 3.1 s.
    kx_Bullet& unlimited = fire({0, 60, 0}, {0, 1, -1}, 0.0f);
    stepFor(2.9f);
    EXPECT_TRUE(unlimited.gameObject().activeSelf());
    stepFor(0.2f);
    EXPECT_FALSE(unlimited.gameObject().activeSelf()) << "the life timer";
}

TEST_F(Bullets, EachSurfaceTagLeavesItsDecalAndIgnoreBulletLetsItThrough) {
    struct Case {
        const char* tag;
        const char* decal;  // the decal template shown; nullptr: none
    };
    // Tag and decal names do not always match: "Dirt" marks with "DecalSoil" and "Glass" with the
    // plain "Decal". Each template appears once in the table, so every count must be exactly 1.
    const Case cases[] = {{"Wood", "DecalWood"},   {"Concrete", "DecalConcrete"},
                          {"Metal", "DecalMetal"}, {"Dirt", "DecalSoil"},
                          {"Water", "DecalWater"}, {"Glass", "Decal"},
                          {"Projectile", nullptr}};
    float x = -60.0f;
    for (const Case& c : cases) {
        engine::GameObject& target = block(c.tag, {x, 10, 10});
        kx_Bullet& b = fire({x, 10, 0}, {0, 0, 1}, 0.0f);
        // The ten units to the target take 0.05 s at 200 units per second, well inside this wait.
        stepFor(0.2f);
        EXPECT_FALSE(b.gameObject().activeSelf()) << c.tag;
        if (c.decal) {
            EXPECT_EQ(shownDecals(world(), c.decal), 1) << c.tag;
            ASSERT_GE(target.transform().childCount(), 1) << "a decal sits on what it marks";
        }
        // The lanes lie 20 apart and the blocks are 4 wide, so a shot cannot reach a neighbouring
        // target.
        x += 20.0f;
    }
    // Through a collider tagged "IgnoreBullet" onto the wood behind it.
    block("IgnoreBullet", {100, 10, 10});
    engine::GameObject& wood = block("Wood", {100, 10, 20});
    // The wood decal from the first case may still be shown, so the test looks for one more than
    // before instead of a total.
    const int woodBefore = shownDecals(world(), "DecalWood");
    fire({100, 10, 0}, {0, 0, 1}, 0.0f);
    stepFor(0.3f);
    EXPECT_EQ(shownDecals(world(), "DecalWood"), woodBefore + 1);
    EXPECT_EQ(wood.transform().childCount(), 1);
}

TEST_F(Bullets, ABulletTakenAgainFromThePoolKeepsItsNewFlight) {
    engine::GameObject& small = engine::GameObject::Create("SmallPool");
    auto& one = small.AddComponent<kx_ObjectPooling>();
    // A pool of one forces the next request to take the bullet that is still flying.
    one.pooledPrefabs.push_back({"single", kx_WeaponPrefabs::kBullet, 1});
    one.RegisterPools();
    const auto take = [&](Vector3 dir) {
        kx_Bullet& b = *one.Instantiate("single", {0, 60, 0}, Quaternion::LookRotation(dir))
                            ->GetComponent<kx_Bullet>();
        BulletData data;
        data.Speed = 10.0f;  // slow: nothing in reach
        b.SetUp(data);
        return &b;
    };
    kx_Bullet* first = take({0, 1, 0});
    stepFor(2.5f);
    // The first life timer would end about 3 s after the first shot, only half a second from here.
    // One second later the bullet must still be active, and it may stop only when its second
    // timer, started here, runs out.
    kx_Bullet* again = take({1, 1, 0});
    ASSERT_EQ(first, again) << "the only copy is reused while it flies";
    EXPECT_EQ(kx_ShotProbe::Of(world()).recycledInFlight(), 1);
    stepFor(1.0f);
    EXPECT_TRUE(again->gameObject().activeSelf()) << "the earlier timer was cancelled";
    stepFor(2.2f);
    EXPECT_FALSE(again->gameObject().activeSelf());
}

TEST_F(Bullets, ThePoolHoldsEveryBulletOfAFullRoomInTheAir) {
    // The needed size is worked out from the weapon templates and game data, so a faster weapon
    // raises this demand along with it.
    const int perPlayer = kx_WeaponPrefabs::BulletsInFlightPerPlayer(kx_WeaponTemplates::Instance(),
                                                                     *kx_GameData::Instance());
    EXPECT_GE(static_cast<int>(pool->poolSize("bullet")), perPlayer);  // one player here
    // Eight players holding the fastest weapon into the open sky for longer than a
    // bullet's life: nothing is taken back while flying.
    engine::GameObject& roomPool = engine::GameObject::Create("RoomPool");
    auto& room = roomPool.AddComponent<kx_ObjectPooling>();
    kx_WeaponPrefabs::AddPools(room, kx_WeaponPrefabs::kRoomPlayers);
    // FireRate is the time between shots, so the smallest value is the fastest weapon. Starting at
    // 1 also gives a usable interval if no machine gun is listed.
    float fastest = 1.0f;
    for (const kx_GunInfo& w : kx_GameData::Instance()->AllWeapons)
        if (w.Type == GunType::Machinegun) fastest = std::min(fastest, w.FireRate);
    // The counter is cleared so that the final zero speaks for this run alone.
    kx_ShotProbe::Of(world()).clear();
    float next = now();
    const float end = now() + 4.0f;
    while (now() < end) {
        // The shot clock moves by the fire interval, not by the frame. When the interval is
        // shorter than a step, this loop fires the missing volleys, so the rate does not depend on
        // the step length.
        while (next < now()) {
            for (int p = 0; p < kx_WeaponPrefabs::kRoomPlayers; ++p) {
                engine::GameObject* go = room.Instantiate("bullet", {p * 3.0f, 60, 0},
                                                          Quaternion::LookRotation({0, 1, 0.2f}));
                BulletData data;
                data.Speed = 300.0f;
                go->GetComponent<kx_Bullet>()->SetUp(data);
            }
            next += fastest;
        }
        step(1);
    }
    EXPECT_EQ(kx_ShotProbe::Of(world()).recycledInFlight(), 0);
}

TEST_F(Bullets, AnImpactProjectilePassesItsThrowerAndBurstsOnTheFloor) {
    // A molotov released inside the thrower's own capsule.
    engine::GameObject* go = world().scenes().instantiate(
        kx_WeaponPrefabs::ProjectileTemplate(*kx_WeaponTemplates::Instance().Find("Molotov")),
        {0, 1.0f, 0.1f}, Quaternion::LookRotation({0, -0.2f, 1}));
    ASSERT_NE(go, nullptr);
    kx_Projectile& molotov = *go->GetComponent<kx_Projectile>();
    ASSERT_TRUE(molotov.OnHit);
    BulletData data;
    data.Speed = 2.0f;
    // The projectile starts inside the thrower's capsule. This position tells it where the thrower
    // stands.
    data.Position = owner->transform().position();  // where the thrower stands
    molotov.SetUp(data);
    stepFor(0.1f);
    // The projectile is destroyed when it bursts, so the plain reference must not be used after
    // that. The handle turns false instead and can be tested.
    const engine::Handle<kx_Projectile> flying(&molotov);
    EXPECT_FALSE(molotov.exploded()) << "the thrower's capsule does not set it off";
    stepFor(2.0f);
    EXPECT_FALSE(flying) << "burst and gone";
    EXPECT_EQ(shownDecals(world(), kx_WeaponPrefabs::kMolotovFire), 1);
}

TEST_F(Bullets, ATimerGrenadeGoesOffAfterItsTimeWhereverItLies) {
    engine::GameObject* go = world().scenes().instantiate(
        kx_WeaponPrefabs::ProjectileTemplate(*kx_WeaponTemplates::Instance().Find("Frag Grenade")),
        {5, 1, 5}, Quaternion::identity());
    kx_Projectile& grenade = *go->GetComponent<kx_Projectile>();
    BulletData data;
    data.Speed = 5.0f;
    data.Damage = 120.0f;
    grenade.SetUp(data);
    // The two waits bracket the timer: 0.1 s before its end the grenade must be whole, 0.2 s after
    // it must be gone.
    stepFor(static_cast<float>(grenade.TimeToExploit) - 0.1f);
    EXPECT_FALSE(grenade.exploded());
    // The radius is copied now because the grenade no longer exists when the blast is compared
    // with it.
    const float radius = grenade.explosionRadius;
    const engine::Handle<kx_Projectile> lying(&grenade);
    stepFor(0.3f);
    EXPECT_FALSE(lying) << "burst and gone";
    kx_ExplosionDamage* blast = world().findObjectOfType<kx_ExplosionDamage>();
    ASSERT_NE(blast, nullptr);
    EXPECT_FLOAT_EQ(blast->explosionDamage, 120.0f);
    EXPECT_FLOAT_EQ(blast->explosionRadius, radius);
    // The blast object removes itself after at most half of DisappearIn, plus the margin added
    // here.
    stepFor(blast->DisappearIn * 0.5f + 0.1f);
    EXPECT_EQ(world().findObjectOfType<kx_ExplosionDamage>(), nullptr);
}

TEST_F(Bullets, ARocketBurstsOnceOnTheFirstThingItTouches) {
    engine::GameObject* go =
        pool->Instantiate("rocket", {0, 1.5f, 1}, Quaternion::LookRotation({0, 0, 1}));
    ASSERT_NE(go, nullptr);
    auto& rocket = *go->GetComponent<kx_GrenadeLauncherProjectile>();
    BulletData data;
    data.Speed = 40.0f;
    data.Damage = 150.0f;
    data.Position = owner->transform().position();
    rocket.SetInfo(data);
    // At 40 units per second this is time for up to 60 units of flight. Exactly one blast may
    // exist afterwards.
    stepFor(1.5f);
    EXPECT_FALSE(rocket.detecting);
    EXPECT_EQ(world().findObjectsOfType<kx_ExplosionDamage>().size(), 1u);
    EXPECT_FALSE(go->activeSelf()) << "back to the pool";
}

TEST(Explosion, FalloffIsLinearToNothingAtTheRadius) {
    struct Case {
        float damage, radius, distance;
        int expected;
    };
    // The damage is damage * (1 - distance / radius), cut to a whole number: 50 at 10 of 50 gives
    // 40, and 120 at 6 of 12 gives 60. At 49.5 of 50 only 0.5 is left, which becomes 0. A radius
    // of 0 must give 0 and not a division by zero.
    for (const Case c : {Case{50, 50, 0, 50}, Case{50, 50, 10, 40}, Case{50, 50, 49.5f, 0},
                         Case{50, 50, 60, 0}, Case{120, 12, 6, 60}, Case{120, 0, 1, 0}})
        EXPECT_EQ(kx_ExplosionDamage::Falloff(c.damage, c.radius, c.distance), c.expected)
            << c.damage << " " << c.radius << " " << c.distance;
}

TEST_F(Bullets, AnImpactBlastIsCreditedToItsThrowerLikeATimerBlast) {
    struct Case {
        bool onHit;
        bool byBot;
    };
    kx_WeaponMatch::Set(nullptr);
    // The cases cross both ways of bursting with both kinds of thrower, since the credit must not
    // depend on how the grenade goes off.
    for (const Case c :
         {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        engine::GameObject* go =
            world().scenes().instantiate(kx_WeaponPrefabs::ProjectileTemplate(
                                             *kx_WeaponTemplates::Instance().Find("Frag Grenade")),
                                         {20, 3, 20}, Quaternion::LookRotation({0, -1, 0}));
        kx_Projectile& grenade = *go->GetComponent<kx_Projectile>();
        grenade.OnHit = c.onHit;
        grenade.TimeToExploit = 1;
        BulletData data;
        data.Speed = 5.0f;
        data.Damage = 120.0f;
        grenade.SetUp(data);
        // The bot's identity is given after SetUp and before the first step, so it is in place
        // when the grenade bursts. Without it the blast keeps view ID 0 and an empty name.
        if (c.byBot) grenade.AISetUp(4242, Team::Team2, "Bot7");
        kx_ExplosionDamage* blast = nullptr;
        // The loop stops at the first step that shows a blast, before the blast can time out, and
        // gives up after 300 steps.
        for (int i = 0; i < 300 && !blast; ++i) {
            step(1);
            blast = world().findObjectOfType<kx_ExplosionDamage>();
        }
        ASSERT_NE(blast, nullptr) << c.onHit << c.byBot;
        EXPECT_EQ(blast->isFromBot, c.byBot) << "impact " << c.onHit;
        EXPECT_EQ(blast->ActorViewID, c.byBot ? 4242 : 0) << "impact " << c.onHit;
        EXPECT_EQ(blast->BotName, c.byBot ? "Bot7" : "") << "impact " << c.onHit;
        // The blast goes at once, or the search in the next case would find this one and check the
        // wrong thrower.
        engine::DestroyImmediate(&blast->gameObject());
    }
}

TEST_F(Bullets, AMirroredRocketNeedsAUsablePoseFromItsTable) {
    kx_Gun& launcher = equip("Rocket Launcher");
    ASSERT_NE(launcher.WeaponBinding, nullptr);
    // Only rockets in flight have detecting set, so adding the flag as 0 or 1 leaves out the spent
    // ones.
    const auto rockets = [&] {
        int n = 0;
        for (auto* r : world().findObjectsOfType<kx_GrenadeLauncherProjectile>()) n += r->detecting;
        return n;
    };
    kx_MirrorShooter shooter{&launcher, {0, 1.5f, 0}, nullptr};
    // The first table has no rotation and the second holds text in its place. Both have to be
    // refused with a log line and no rocket, before the good table shows that the same call
    // launches one.
    const net::NetTable missing{{"position", net::toValue(Vector3{0, 2, 5})}};
    const net::NetTable mistyped{{"position", net::toValue(Vector3{0, 2, 5})},
                                 {"rotation", net::NetValue(std::string("north"))}};
    launcher.WeaponBinding->TPFire(shooter, missing);
    launcher.WeaponBinding->TPFire(shooter, mistyped);
    EXPECT_EQ(rockets(), 0);
    EXPECT_TRUE(logged("A mirrored rocket came without a usable \"position\" and \"rotation\""));
    const net::NetTable good{{"position", net::toValue(Vector3{0, 2, 5})},
                             {"rotation", net::toValue(Quaternion::identity())}};
    launcher.WeaponBinding->TPFire(shooter, good);
    ASSERT_EQ(rockets(), 1);
    const auto* rocket = world().findObjectOfType<kx_GrenadeLauncherProjectile>();
    // The mirrored copy is marked as coming from the network and carries no damage, so it only
    // shows the shot.
    EXPECT_TRUE(rocket->bulletData.isNetwork);
    EXPECT_FLOAT_EQ(rocket->bulletData.Damage, 0.0f) << "a mirror deals nothing";
}
