// The player's network face across the copies of one room: the remote copy follows its
// owner and shows the weapon in hand, mirrors shots and throws without hurting anyone, caps
// mirrored throws, keeps a late joiner's view of blocked weapons, and drops what a peer
// may not send or sends malformed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/kx_object_pooling.h"
#include "game/weapon_parts.h"
#include "periphery/kx_mini_map_item.h"
#include "periphery/kx_name_plate_drawer.h"
#include "platform/engine/world_local.h"
#include "platform/net/views/network_service.h"
#include "player/i_first_person_gun.h"
#include "player/i_player_gun_manager.h"
#include "player/kx_network_gun.h"
#include "player/kx_player_animations.h"
#include "player/kx_player_network.h"
#include "player/kx_player_references.h"
#include "player/kx_player_settings.h"
#include "tests/player/gun_doubles.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using engine::Vector3;

// Checks what a player's owner sends to the other copies and what those copies accept. A hook on
// the player template hangs weapon doubles on each player built in a world that has this flag set,
// so a mirrored shot ends as a count on a FakeGun. Tests act on the owner's player in its own
// world, step the room, then read the copy another client holds. Forged or malformed input is sent
// by a stranger or handed straight to a copy's stream reader. The flag and the bullet pool must be
// ready before players are spawned.
engine::WorldLocal<bool> g_withGuns;
constexpr int kRifle = 0, kShotgun = 3;

// Gives a player under construction a gun manager and two weapons. Each weapon is a pair: a
// first-person double under the weapon root and a network gun, shown on remote copies, that refers
// to it. Does nothing in a world whose flag isn't set, so players of other tests in the same
// program keep their usual parts.
void addTestGuns(const game::PlayerTemplateParts& parts) {
    if (!g_withGuns.get()) return;
    parts.weaponRoot->gameObject().AddComponent<FakeGunManager>();
    for (int id : {kRifle, kShotgun}) {
        engine::GameObject& fp = engine::GameObject::Create(parts.root->world(), "FPGun");
        fp.transform().setParent(parts.weaponRoot, false);
        FakeGun& gun = fp.AddComponent<FakeGun>();
        gun.id = id;
        engine::GameObject& tp = engine::GameObject::Create(parts.root->world(), "TPGun");
        tp.transform().setParent(parts.netGunsRoot, false);
        kx_NetworkGun& net = tp.AddComponent<kx_NetworkGun>();
        // The network gun takes its id and ballistics from this double, which is how a mirrored
        // shot comes to be counted there.
        net.LocalGun = &gun;
        parts.network->NetworkGuns.emplace_back(&net);
    }
}

// Adds the weapon doubles to the room fixture, with helpers that find one client's copy of a
// player. Players must be spawned after joinWithGuns(), as the guns are attached while a player is
// being built.
class SyncRoom : public PlayerRoom {
  protected:
    void SetUp() override {
        // The hook list outlives a single test while SetUp runs for each one. The static
        // initialiser adds the hook once; otherwise each further test would hang another set of
        // guns on the players.
        static const bool once = [] {
            game::PlayerTemplateHooks().push_back(addTestGuns);
            return true;
        }();
        (void)once;
    }
    void joinWithGuns(std::initializer_list<const char*> nicks) {
        for (const char* nick : nicks) {
            game::SimClient& c = room().AddClient(nick);
            ASSERT_TRUE(room().Join(c));
            engine::World::Scope scope(c.world);
            // Set for this client's world alone, and before the room is stepped, so that copies
            // built there get the doubles.
            g_withGuns.get() = true;
            game::SetWeaponPartsEnabled(c.world, false);  // the doubles stand in for them
            c.world.scenes().addPrefab("TestBullet", [](engine::GameObject&) {});
            kx_ObjectPooling* pool = kx_ObjectPooling::Instance();
            ASSERT_NE(pool, nullptr);
            // The key matches the bullet name FakeGun answers with. The entry and its prefab must
            // both exist before RegisterPools() runs.
            pool->pooledPrefabs.push_back({"testbullet", "TestBullet", 12});
            pool->RegisterPools();
        }
    }
    // Null when the viewer holds no copy; most callers dereference the result directly, so they
    // first make sure the copy is there.
    kx_PlayerNetwork* netOf(const std::string& viewer, const std::string& nick) {
        engine::GameObject* go = client(viewer).copyOf(nick);
        return go ? go->GetComponent<kx_PlayerNetwork>() : nullptr;
    }
    FakeGun* fakeGun(const std::string& viewer, const std::string& nick, int id) {
        // Inactive children are included, because the weapons that aren't in hand are switched
        // off.
        for (FakeGun* g : client(viewer).copyOf(nick)->GetComponentsInChildren<FakeGun>(true))
            if (g->id == id) return g;
        return nullptr;
    }
    FakeGunManager* guns(const std::string& nick) {
        return client(nick).player()->GetComponentInChildren<FakeGunManager>(true);
    }
    net::NetworkView* viewOf(const std::string& viewer, const std::string& nick) {
        return client(viewer).copyOf(nick)->GetComponent<net::NetworkView>();
    }
    // Cid joins without a player of his own, so he can watch the other two and act as a stranger
    // to Bob's view.
    void duel() {
        joinWithGuns({"Ann", "Bob", "Cid"});
        spawn("Ann", Team::Team1, {0, 1, 0});
        spawn("Bob", Team::Team2, {4, 1, 0});
        room().StepFor(1.0f);
    }
};

TEST_F(SyncRoom, TheRemoteCopyFollowsItsOwnerAndShowsTheWeaponInHand) {
    duel();
    guns("Bob")->current = kShotgun;
    // Moved on the owner's side only; Ann's copy has to get there through the stream.
    client("Bob").player()->transform().setPosition({6, 1.08f, 3});
    room().StepFor(1.0f);
    engine::GameObject* copy = client("Ann").copyOf("Bob");
    EXPECT_LT(Vector3::Distance(copy->transform().position(), {6, 1.08f, 3}), 0.05f);
    kx_PlayerNetwork* sync = netOf("Ann", "Bob");
    ASSERT_TRUE(sync->CurrenGun);
    EXPECT_EQ(sync->CurrenGun->GetWeaponID(), kShotgun);
    int shown = 0;
    // activeSelf() adds 0 or 1, so this counts the visible weapons; the old one must be hidden
    // when the new one appears.
    for (auto& gun : sync->NetworkGuns) shown += gun->gameObject().activeSelf();
    EXPECT_EQ(shown, 1);
    engine::Animator* body = sync->m_PlayerAnimation->m_animator.get();
    EXPECT_EQ(body->GetInteger("GunType"), static_cast<int>(GunType::Shotgun));
    guns("Bob")->current = -1;  // nothing in hand travels as 255
    room().StepFor(0.5f);
    EXPECT_EQ(sync->networkGunID, -1);
    EXPECT_FALSE(sync->CurrenGun);
    for (auto& gun : sync->NetworkGuns) EXPECT_FALSE(gun->gameObject().activeSelf());
}

TEST_F(SyncRoom, ATenPelletShotMirrorsTenBulletsThatHurtNobody) {
    duel();
    guns("Bob")->current = kShotgun;
    room().StepFor(0.5f);
    {
        engine::World::Scope scope(client("Bob").world);
        kx_PlayerNetwork* own = client("Bob").player()->GetComponent<kx_PlayerNetwork>();
        // One call per pellet, all in one frame, and none may be merged or dropped. The point
        // given is where Ann stands, so a mirrored bullet that did damage would lower her health.
        for (int i = 0; i < 10; ++i) own->IsFire(GunType::Shotgun, {0, 1, 0});
    }
    room().StepFor(0.5f);
    for (const char* viewer : {"Ann", "Cid"}) {
        FakeGun* mirror = fakeGun(viewer, "Bob", kShotgun);
        EXPECT_EQ(mirror->bullets, 10) << viewer;
        // The speed comes from the double's own answer, which shows that the mirrored bullet was
        // set up from the gun in hand.
        EXPECT_FLOAT_EQ(mirror->last.Speed, 300.0f);
    }
    EXPECT_FLOAT_EQ(healthOf("Ann", "Ann")->health, 100.0f);
}

TEST_F(SyncRoom, MirroredThrowsAreCappedPerRemotePlayer) {
    duel();
    guns("Bob")->current = kShotgun;
    room().StepFor(0.5f);
    {
        engine::World::Scope scope(client("Bob").world);
        kx_PlayerNetwork* own = client("Bob").player()->GetComponent<kx_PlayerNetwork>();
        // Fifteen throws in one frame exceed the ten a remote copy mirrors within a second; the
        // other five are counted as dropped.
        for (int i = 0; i < 15; ++i) own->IsFireGrenade(2.0f, {4, 2, 0}, {}, {0, 10, 0});
    }
    room().StepFor(0.5f);
    EXPECT_EQ(fakeGun("Ann", "Bob", kShotgun)->throws, 10);
    EXPECT_EQ(netOf("Ann", "Bob")->droppedMirrors(), 5);
    // Lets the second in which the allowance was used up run out before the next throw.
    room().StepFor(1.0f);
    {
        engine::World::Scope scope(client("Bob").world);
        client("Bob").player()->GetComponent<kx_PlayerNetwork>()->IsFireGrenade(2.0f, {4, 2, 0}, {},
                                                                                {});
    }
    room().StepFor(0.3f);
    EXPECT_EQ(fakeGun("Ann", "Bob", kShotgun)->throws, 11) << "a new second, a new allowance";
}

TEST_F(SyncRoom, ALateJoinerLearnsThatTheWeaponsAreBlocked) {
    duel();
    {
        engine::World::Scope scope(client("Bob").world);
        client("Bob").player()->GetComponent<kx_PlayerNetwork>()->SetWeaponBlocked(1);
    }
    room().StepFor(0.5f);
    EXPECT_TRUE(netOf("Ann", "Bob")->isWeaponBlocked);
    // Dee joins after the block was sent, so she can know of it only if the state is passed on to
    // newcomers.
    joinWithGuns({"Dee"});
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 4; }, 5.0f));
    ASSERT_TRUE(room().StepUntil([&] { return netOf("Dee", "Bob")->isWeaponBlocked; }, 2.0f));
    // The blocked state must reach the animator too: -1 takes the weapon pose off the body
    // although Bob still has the shotgun in hand.
    EXPECT_EQ(netOf("Dee", "Bob")->m_PlayerAnimation->m_animator->GetInteger("GunType"), -1);
}

TEST_F(SyncRoom, CallsOnAViewFromAnyoneButItsOwnerAreIgnored) {
    duel();
    guns("Bob")->current = kShotgun;
    room().StepFor(0.5f);
    {
        engine::World::Scope scope(client("Cid").world);
        net::NetworkView* bob = viewOf("Cid", "Bob");
        // Cid can address Bob's view because he holds a copy of it. Each receiver therefore has to
        // compare the sender with the view's owner.
        bob->RPC("FireSync", net::RpcTarget::Others, static_cast<int>(GunType::Shotgun),
                 Vector3{0, 1, 0});
        bob->RPC("FireGrenadeRpc", net::RpcTarget::Others, 1.0f, Vector3{}, engine::Quaternion{},
                 Vector3{});
        bob->RPC("RPCFireCustom", net::RpcTarget::Others, net::NetTable{{"position", 1}});
        bob->RPC("RPCSetWBlocked", net::RpcTarget::Others, 1);
        bob->RPC("SyncOffAmmoGrenade", net::RpcTarget::Others, false);
    }
    room().StepFor(0.5f);
    FakeGun* mirror = fakeGun("Ann", "Bob", kShotgun);
    // The shot, the throw and the custom shot each have their own counter, so a zero sum means
    // that none was mirrored.
    EXPECT_EQ(mirror->bullets + mirror->throws + mirror->custom, 0);
    EXPECT_FALSE(netOf("Ann", "Bob")->isWeaponBlocked);
    for (const char* call :
         {"FireSync", "FireGrenadeRpc", "RPCFireCustom", "RPCSetWBlocked", "SyncOffAmmoGrenade"})
        EXPECT_TRUE(client("Ann").world.log().contains(engine::LogLevel::Warning,
                                                       std::string(call) + " on Bob from actor"))
            << call;
    // The stream is checked the same way when a client hands it on.
    engine::World::Scope scope(client("Ann").world);
    kx_PlayerNetwork* sync = netOf("Ann", "Bob");
    // A reading stream with its values in the order a copy expects: position, rotation, head
    // position, body state, a flag, gun id, upper-body state and velocity. They are all well
    // formed, so only the sender can be the reason to refuse them.
    net::NetStream forged(false, {net::NetValue(net::Vec3{50, 0, 50}), net::NetValue(net::Quat{}),
                                  net::NetValue(net::Vec3{}), net::NetValue(std::uint8_t(6)),
                                  net::NetValue(true), net::NetValue(std::uint8_t(0)),
                                  net::NetValue(std::uint8_t(1)), net::NetValue(net::Vec3{})});
    net::MessageInfo fromCid;
    fromCid.sender = client("Cid").client().localActor();
    sync->OnSerializeNetworkView(forged, fromCid);
    EXPECT_NE(sync->NetworkBodyState, PlayerState::Sliding);
}

TEST_F(SyncRoom, StreamValuesThatAreNotFiniteOrOutOfRangeAreDropped) {
    duel();
    guns("Bob")->current = kRifle;
    // Lets Ann's copy take the rifle from the real stream first, so that the later change to no
    // weapon can be seen.
    room().StepFor(0.5f);
    engine::World::Scope scope(client("Ann").world);
    kx_PlayerNetwork* sync = netOf("Ann", "Bob");
    // Head position and both states are noted before the bad stream is read, as each must keep its
    // last good value.
    const Vector3 head = sync->HeadPos;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Nearly every value is unusable: NaN or infinite vectors and rotation, and states 42 and 7
    // outside their ranges. The gun id 255 is valid and means empty hands.
    net::NetStream bad(false,
                       {net::NetValue(net::Vec3{nan, 0, 0}), net::NetValue(net::Quat{inf, 0, 0, 1}),
                        net::NetValue(net::Vec3{0, nan, 0}), net::NetValue(std::uint8_t(42)),
                        net::NetValue(true), net::NetValue(std::uint8_t(255)),
                        net::NetValue(std::uint8_t(7)), net::NetValue(net::Vec3{inf, 0, 0})});
    net::MessageInfo fromBob;
    // Bob owns the view, so the stream passes the sender check and its values are judged on their
    // own.
    fromBob.sender = client("Bob").client().localActor();
    const PlayerState body = sync->NetworkBodyState;
    const PlayerFPState upper = sync->FPState;
    sync->OnSerializeNetworkView(bad, fromBob);
    EXPECT_EQ(sync->HeadPos, head);
    EXPECT_EQ(sync->NetworkBodyState, body);
    EXPECT_EQ(sync->FPState, upper);
    // The copy held the rifle, id 0, before. The change shows that a bad value is dropped alone
    // while the rest of the stream still applies.
    EXPECT_EQ(sync->networkGunID, -1) << "255 is no weapon";
    EXPECT_TRUE(std::isfinite(sync->velocity.x));
    // The copy moves towards its network position in a step, so a NaN that had been stored would
    // now spread into the transform.
    room().Step();
    const Vector3 p = client("Ann").copyOf("Bob")->transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST_F(SyncRoom, APlayerCreatedWithoutItsTeamPlaysInNoTeam) {
    joinWithGuns({"Ann", "Bob"});
    game::SimClient& bob = client("Bob");
    {
        engine::World::Scope scope(bob.world);
        // Created directly instead of through the room's spawn helper, with empty creation data,
        // so no team travels along.
        net::NetworkService::Current()->Instantiate("PlayerTeam1", {0, 1, 0}, {}, {});
    }
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 2; }, 3.0f));
    room().StepFor(0.2f);
    // The prefab is called PlayerTeam1, but the team isn't taken from that name: without the data
    // it stays None.
    EXPECT_EQ(healthOf("Ann", "Bob")->thisPlayerTeam, Team::None);
    EXPECT_EQ(client("Ann").copyOf("Bob")->GetComponent<kx_PlayerSettings>()->PlayerTeam,
              Team::None);
    EXPECT_TRUE(client("Ann").world.log().contains(engine::LogLevel::Warning,
                                                   "was created without its team"));
}

}  // namespace
}  // namespace player_test

namespace player_test {
namespace {

TEST_F(SyncRoom, TeamMatesShowTheirNamesAndEnemiesShowOnTheMapOnlyWhileFiring) {
    // Seen from Ann, Cid is a team mate and Bob an enemy, so one viewer covers both rules.
    joinWithGuns({"Ann", "Bob", "Cid"});
    spawn("Ann", Team::Team1, {0, 1, 0});
    spawn("Bob", Team::Team2, {4, 1, 0});
    spawn("Cid", Team::Team1, {-4, 1, 0});
    room().StepFor(1.5f);
    kx_PlayerNetwork* cid = netOf("Ann", "Cid");
    kx_PlayerNetwork* bob = netOf("Ann", "Bob");
    EXPECT_TRUE(cid->DrawName->isShown());
    EXPECT_EQ(cid->DrawName->text(), "Cid");
    EXPECT_FALSE(bob->DrawName->isShown()) << "an enemy's name shows only to a spectator";
    EXPECT_TRUE(cid->MiniMapItem->isShown());
    EXPECT_FALSE(bob->MiniMapItem->isShown());
    {
        engine::World::Scope scope(client("Bob").world);
        // Set on the owner's component; the firing state has to travel to Ann's copy before her
        // map can show Bob.
        client("Bob").player()->GetComponent<kx_PlayerNetwork>()->FPState = PlayerFPState::Firing;
    }
    room().StepFor(0.5f);
    EXPECT_TRUE(bob->MiniMapItem->isShown()) << "firing shows him";
    EXPECT_FALSE(
        client("Ann").player()->GetComponent<kx_PlayerNetwork>()->MiniMapItem->isActiveAndEnabled())
        << "one's own icon is the map's centre";
}

}  // namespace
}  // namespace player_test
