// The level items across the copies of one room: two players racing for one floor weapon,
// medical kits hidden for everyone and back after their delay (also when the taker left),
// who may change an item, the forbidden zone's count, supply drops, and every forged pickup
// or item event.
#include <gtest/gtest.h>

#include "core/kx_event_handler.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "periphery/kx_player_hud.h"
#include "player/kx_death_zone.h"
#include "player/kx_drop_dispacher.h"
#include "player/kx_gun_pick_up.h"
#include "player/kx_gun_pick_up_manager.h"
#include "player/kx_item_manager.h"
#include "player/kx_medical_kit.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using engine::Vector3;

// Runs three clients of one room, Ann, Bob and Cid, and checks that the level's items end up the
// same in their separate worlds. A test starts with duel(), which joins and spawns the players and
// waits out spawn protection. It then acts as one client, steps the room so that the messages
// travel, and compares the copies by object name. Static calls and singletons work on the world
// whose World::Scope is open, so the scope of the acting client must be opened first.
struct GunsTaken {
    std::vector<GunPickUpData> taken;
    void on(const GunPickUpData& e) { taken.push_back(e); }
};

class LevelRoom : public HealthRoomBase {
  protected:
    engine::GameObject* itemOn(const std::string& nick, const std::string& name) {
        // An object already marked for destruction counts as gone, so a weapon taken in this frame
        // is not found. The pointer belongs to the world, so look the item up again after stepping
        // the room.
        for (const auto& go : client(nick).world.objects())
            if (go->name() == name && !go->isDestroying()) return go.get();
        return nullptr;
    }
    int shownOn(const std::string& name) {
        int n = 0;
        for (const auto& c : room().clients()) {
            engine::GameObject* go = itemOn(c->nick, name);
            // A copy that does not exist counts the same as a hidden one, so 0 means that no
            // client shows the item, not that the object is still there.
            n += go && go->activeSelf() ? 1 : 0;
        }
        return n;
    }
    // Sends a bare event as that client, going round the pickup and item components, so the table
    // can carry claims those components would not make for this sender.
    void send(const std::string& nick, std::uint8_t code, const net::NetTable& t) {
        engine::World::Scope scope(client(nick).world);
        kx_NexoNetwork::SendDataOverNetwork(code, t);
    }
    net::ActorNumber actor(const std::string& nick) { return client(nick).client().localActor(); }
};

TEST_F(LevelRoom, TwoPlayersRacingForOneFloorWeaponGiveItToOne) {
    duel();
    std::vector<std::unique_ptr<GunsTaken>> heard;
    for (const auto& c : room().clients()) {
        engine::World::Scope scope(c->world);
        // The delegate keeps the raw address of the listener. Holding it through unique_ptr keeps
        // that address fixed while the vector grows.
        heard.push_back(std::make_unique<GunsTaken>());
        kx_EventHandler::onPickUpGun +=
            kx_Delegate<const GunPickUpData&>::Bind<&GunsTaken::on>(heard.back().get());
    }
    // Both requests go out before the room is stepped, so neither client can have seen the other's
    // when it asks.
    for (const char* nick : {"Ann", "Bob"}) {
        engine::World::Scope scope(client(nick).world);
        itemOn(nick, "Pickup Shotgun")->GetComponent<kx_GunPickUp>()->Pickup();
    }
    room().StepFor(0.5f);
    // The listeners follow the order of clients(): 0 is Ann, 1 is Bob, 2 is Cid. The race may go
    // either way, so only the sum of the first two is fixed.
    EXPECT_EQ(heard[0]->taken.size() + heard[1]->taken.size(), 1u) << "one of them has it";
    EXPECT_TRUE(heard[2]->taken.empty());
    const std::vector<GunPickUpData>& winner =
        heard[0]->taken.empty() ? heard[1]->taken : heard[0]->taken;
    ASSERT_EQ(winner.size(), 1u);
    EXPECT_EQ(winner[0].ID, 3);
    EXPECT_EQ(winner[0].Bullets, 8);
    EXPECT_EQ(winner[0].Clips, 2);
    // The second request finds the weapon already removed. That has to end in a warning on all
    // three clients, not in a second gift or a crash.
    for (const auto& c : room().clients()) {
        EXPECT_EQ(itemOn(c->nick, "Pickup Shotgun"), nullptr) << c->nick;
        EXPECT_TRUE(c->world.log().contains(engine::LogLevel::Warning,
                                            "This Gun does not exist in this scene"));
    }
    // Unsubscribes in the same world that subscribed, and before heard is destroyed, since the
    // handler would otherwise keep pointers to dead listeners.
    for (std::size_t i = 0; i < heard.size(); ++i) {
        engine::World::Scope scope(room().clients()[i]->world);
        kx_EventHandler::onPickUpGun -=
            kx_Delegate<const GunPickUpData&>::Bind<&GunsTaken::on>(heard[i].get());
    }
}

TEST_F(LevelRoom, AKitTakenHidesEverywhereAndComesBackAfterItsDelay) {
    duel();
    // Sets the health on Bob's own copy of himself. The kit gives 25, so 60 becomes 85, which
    // stays below full health and shows the exact amount.
    healthOf("Bob", "Bob")->health = 60;
    client("Bob").player()->transform().setPosition({-17, 1.1f, 0});  // onto the west kit
    room().StepFor(0.5f);
    EXPECT_FLOAT_EQ(healthOf("Bob", "Bob")->health, 85.0f);
    EXPECT_EQ(shownOn("MedKit West"), 0);
    // The checks stand on both sides of the 12 s delay: about 10.5 s after the move the kit is
    // still hidden, about 13 s after it the kit is back.
    room().StepFor(10.0f);
    EXPECT_EQ(shownOn("MedKit West"), 0);
    room().StepFor(2.5f);
    EXPECT_EQ(shownOn("MedKit West"), 3) << "back after 12 s";
    // At full health a kit is not taken.
    healthOf("Bob", "Bob")->health = 100;
    client("Bob").player()->transform().setPosition({17, 1.1f, 0});
    room().StepFor(0.5f);
    EXPECT_EQ(shownOn("MedKit East"), 3);
}

TEST_F(LevelRoom, TheMasterBringsBackAKitWhoseTakerLeft) {
    duel();
    healthOf("Bob", "Bob")->health = 50;
    client("Bob").player()->transform().setPosition({-17, 1.1f, 0});
    room().StepFor(0.5f);
    ASSERT_EQ(shownOn("MedKit West"), 0);
    // Bob goes while the kit is still hidden, so its return cannot depend on a timer that runs
    // only in the taker's client.
    client("Bob").client().leaveRoom();
    room().StepFor(13.0f);
    EXPECT_NE(itemOn("Ann", "MedKit West"), nullptr);
    EXPECT_TRUE(itemOn("Ann", "MedKit West")->activeSelf());
    EXPECT_TRUE(itemOn("Cid", "MedKit West")->activeSelf());
}

TEST_F(LevelRoom, ItemChangesAreCheckedAgainstTheItemsAuthority) {
    duel();
    struct Case {
        ItemAuthority authority;
        const char* sender;  // Ann is the master
        bool accepted;
    } cases[] = {
        {ItemAuthority::All, "Cid", true},
        {ItemAuthority::MasterClientOnly, "Ann", true},
        {ItemAuthority::MasterClientOnly, "Cid", false},
        {ItemAuthority::CreatorOnly, "Cid", false},  // level items belong to no other client
    };
    for (const Case& c : cases) {
        // The authority is set on all copies, because the receiving clients judge the change by
        // their own copy of the item.
        for (const auto& cl : room().clients())
            itemOn(cl->nick, "MedKit East")->GetComponent<kx_NetworkItem>()->itemAuthority =
                c.authority;
        send(c.sender, PropertiesKeys::NetworkItemChange,
             {{"name", "MedKit East"}, {"active", std::int32_t(0)}});
        room().StepFor(0.3f);
        // The event asks to hide the kit, so an accepted change leaves it inactive and a refused
        // one leaves it active.
        EXPECT_EQ(itemOn("Bob", "MedKit East")->activeSelf(), !c.accepted)
            << static_cast<int>(c.authority) << " from " << c.sender;
        // Shows the kit again directly in each world, so the next case starts from a visible item
        // whatever this one did.
        for (const auto& cl : room().clients()) {
            engine::World::Scope scope(cl->world);
            itemOn(cl->nick, "MedKit East")->SetActive(true);
        }
    }
}

TEST_F(LevelRoom, AKitThisClientMayNotHideIsNotTaken) {
    duel();
    // Bob is not the master, so under this authority his request to hide the kit would be refused.
    // Healing him anyway would let him use a kit that stays on show for everyone.
    for (const auto& cl : room().clients())
        itemOn(cl->nick, "MedKit West")->GetComponent<kx_NetworkItem>()->itemAuthority =
            ItemAuthority::MasterClientOnly;
    healthOf("Bob", "Bob")->health = 50;
    client("Bob").player()->transform().setPosition({-17, 1.1f, 0});
    room().StepFor(1.0f);
    EXPECT_FLOAT_EQ(healthOf("Bob", "Bob")->health, 50.0f);
    EXPECT_EQ(shownOn("MedKit West"), 3);
}

TEST_F(LevelRoom, ForgedPickupAndItemEventsAreDropped) {
    duel();
    send("Cid", PropertiesKeys::WeaponPickUpEvent,
         {{"type", std::int32_t(0)},
          {"name", "Pickup Sniper"},
          {"gunID", std::int32_t(4)},
          {"bullets", std::int32_t(5)},
          {"clips", std::int32_t(2)},
          {"actorID", std::int32_t(actor("Ann"))}});  // for someone else
    send("Cid", PropertiesKeys::WeaponPickUpEvent,
         {{"type", std::int32_t(0)},
          {"name", "Bob"},
          {"gunID", std::int32_t(0)},
          {"actorID", std::int32_t(actor("Cid"))}});  // a player's name, not a pickup's
    // The view id is a real one that belongs to Bob, so the forged throw can be refused only by
    // comparing the view's owner with the sender.
    const int bobView = client("Bob").player()->GetComponent<net::NetworkView>()->viewID();
    send("Cid", PropertiesKeys::WeaponPickUpEvent,
         {{"type", std::int32_t(1)},
          {"name", "Cid1"},
          {"gunID", std::int32_t(0)},
          {"info", net::NetArray{std::int32_t(1), std::int32_t(30), std::int32_t(bobView)}},
          {"destroy", true},
          {"origin", net::NetValue(net::Vec3{0, 1, 0})}});  // Bob's throw
    send("Cid", PropertiesKeys::NetworkItemInstance,
         {{"prefab", "MedicalKitDrop"},
          {"name", "Kit [abc]"},
          {"actorID", std::int32_t(actor("Ann"))},
          {"position", net::NetValue(net::Vec3{})},
          {"rotation", net::NetValue(net::Quat{})}});
    room().StepFor(0.5f);
    for (const auto& c : room().clients()) {
        EXPECT_NE(itemOn(c->nick, "Pickup Sniper"), nullptr) << c->nick;
        EXPECT_NE(c->copyOf("Bob"), nullptr) << "a crafted name destroys no player";
        // A thrown weapon is named from the prefix, the gun id and the sent name, so gun 0 with
        // "Cid1" would have appeared as "WeaponPickup0Cid1".
        EXPECT_EQ(itemOn(c->nick, "WeaponPickup0Cid1"), nullptr);
        EXPECT_EQ(itemOn(c->nick, "Kit [abc]"), nullptr);
    }
    EXPECT_TRUE(client("Ann").world.log().contains(engine::LogLevel::Warning,
                                                   "who does not own it, dropped"));
    EXPECT_TRUE(
        client("Ann").world.log().contains(engine::LogLevel::Warning, "Item made for actor"));
    // Bob's own throw of the same weapon is made everywhere.
    {
        // The counterpart to the forgeries: with the real owner as sender the same kind of event
        // must pass, which shows that the checks do not simply block all throws.
        engine::World::Scope scope(client("Bob").world);
        kx_GunPickUpManager::Instance()->ThrowGun(0, {4, 2, 2}, {1, 30}, true);
    }
    room().StepFor(0.5f);
    int made = 0;
    for (const auto& c : room().clients())
        for (const auto& go : c->world.objects())
            made += go->name().rfind("WeaponPickup0Bob", 0) == 0 ? 1 : 0;
    EXPECT_EQ(made, 3);
}

TEST_F(LevelRoom, TheForbiddenZonesCountRestartsOnEveryEntry) {
    duel();
    game::SimClient& bob = client("Bob");
    engine::World::Scope scope(bob.world);
    // The zone exists in Bob's world alone, and the scope stays open to the end because the HUD
    // singleton is read from that world.
    engine::GameObject& go = engine::GameObject::Create(bob.world, "Zone");
    go.transform().setPosition({10, 1, -10});
    go.AddComponent<physics::BoxCollider>().setSize({6, 4, 6});
    kx_DeathZone& zone = go.AddComponent<kx_DeathZone>();
    room().Step();
    EXPECT_EQ(zone.PanelText(), zone.CustomMessage) << "no placeholder: no number";
    zone.CustomMessage.clear();
    bob.player()->transform().setPosition({10, 1.1f, -10});
    // The count starts at 5 and drops once a second, so after 2.5 s two ticks have passed and it
    // shows 3. The half second keeps the check away from a tick.
    room().StepFor(2.5f);
    EXPECT_EQ(zone.CountDown, 3);
    EXPECT_TRUE(kx_PlayerHUD::Instance()->killZoneShown());
    EXPECT_NE(kx_PlayerHUD::Instance()->KillZoneText->text().find("<size=25>3</size>"),
              std::string::npos);
    // The box reaches from x 7 to 13 and from z -13 to -7, so this point lies outside it and ends
    // the stay.
    bob.player()->transform().setPosition({0, 1.1f, -14});
    room().StepFor(0.5f);
    EXPECT_FALSE(zone.mOn);
    EXPECT_EQ(zone.CountDown, 5);
    bob.player()->transform().setPosition({10, 1.1f, -10});
    // Three ticks from 5 leave 2. Had the count gone on from the earlier 3, it would have run out
    // by now.
    room().StepFor(3.5f);
    EXPECT_EQ(zone.CountDown, 2) << "the count starts again at 5";
    room().StepFor(2.5f);
    // About 6 s inside is past the full count. Bob's copy may already be removed by then, so a
    // missing one counts as dead too.
    EXPECT_TRUE(healthOf("Bob", "Bob") == nullptr || healthOf("Bob", "Bob")->isDead);
}

TEST_F(LevelRoom, ASupplyDropBringsItsKitAndAnUnknownKitIdBringsNone) {
    duel();
    {
        engine::World::Scope scope(client("Bob").world);
        // Both drops are called from Bob's world only, yet the checks below cover all clients, so
        // the delivery has to travel over the network.
        kx_EventHandler::DispatchDropEvent({10, 0.2f, 10}, 0);   // medical
        kx_EventHandler::DispatchDropEvent({-10, 0.2f, 10}, 7);  // no such kit
    }
    room().StepFor(15.0f);
    for (const auto& c : room().clients()) {
        // The name ends in the x and z of the drop point, which tells this kit from the two of the
        // level.
        EXPECT_NE(itemOn(c->nick, "Supply MedicalKitDrop 10,10"), nullptr) << c->nick;
        int kits = 0;
        for (const auto& go : c->world.objects()) kits += go->GetComponent<kx_MedicalKit>() ? 1 : 0;
        EXPECT_EQ(kits, 3) << "the two of the level and the delivered one";
        EXPECT_TRUE(c->world.log().contains(engine::LogLevel::Warning, "No kit instance"));
    }
}

}  // namespace
}  // namespace player_test
