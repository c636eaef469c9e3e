// The duel against a korvo-roomd over ENet on 127.0.0.1: the same hits, head shot, death and
// single kill credit on every copy as on the in-process service.
#include <gtest/gtest.h>

#include <cmath>

#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "player/kx_body_part.h"
#include "player/kx_body_part_manager.h"
#include "tests/player/player_fixture.h"
#include "tests/room/roomd_process.h"

namespace player_test {
namespace {

// Plays one duel through a separate room daemon process and checks that three clients agree on its
// outcome. Ann damages her own copy of Bob through its hit boxes, and the room is stepped until
// the other copies show the same health. A body hit comes first, then a lethal head shot, and last
// the kill and score held for Ann. The daemon has to be ready before its address is used, and code
// touching one client's singletons runs inside that client's world scope.
TEST(DuelOverRoomd, AHitAndAHeadShotAgreeOnEveryCopyAndCreditOneKill) {
    roomtest::RoomdProcess daemon;
    ASSERT_TRUE(daemon.waitReady());
    game::SimRoom::Options o;
    o.roomName = "duel";
    game::SimRoom room(o, game::ServerConnection(daemon.address()));
    for (const char* nick : {"Ann", "Bob", "Cid"}) {
        game::SimClient& c = room.AddClient(nick);
        // Instance() resolves within the current world, so each client needs its own scope for the
        // protection time to be set on its own game data.
        engine::World::Scope scope(c.world);
        // Protection is played out on the loopback service; here the duel starts at once.
        kx_GameData::Instance()->SpawnProtectedTime = 0;
        ASSERT_TRUE(room.Join(c)) << nick;
    }
    room.Spawn(*room.find("Ann"), Team::Team1, {0, 1, 0});
    room.Spawn(*room.find("Bob"), Team::Team2, {4, 1, 0});
    room.Spawn(*room.find("Cid"), Team::Team1, {-4, 1, 0});
    // Counts the clients that hold a copy of the player, the owner's included: 3 while the player
    // lives, 0 once every copy is gone.
    auto copies = [&](const std::string& nick) {
        int n = 0;
        for (const auto& c : room.clients()) n += c->copyOf(nick) ? 1 : 0;
        return n;
    };
    // Both fighters must exist on each client first, as hit() dereferences Ann's copy of Bob
    // without a check.
    ASSERT_TRUE(room.StepUntil([&] { return copies("Bob") == 3 && copies("Ann") == 3; }, 10.0f));
    room.StepFor(0.5f);
    auto hit = [&](int damage, physics::HumanBone bone) {
        game::SimClient& ann = *room.find("Ann");
        engine::World::Scope scope(ann.world);
        auto* body = ann.copyOf("Bob")->GetComponentInChildren<kx_BodyPartManager>(true);
        for (const BodyHitBox& box : body->HitBoxs)
            if (box.Bone == bone) {
                DamageData e;
                e.Damage = damage;
                e.From = "Ann";
                box.collider->GetComponent<kx_BodyPart>()->ReceiveDamage(e);
            }
    };
    auto allAt = [&](float value) {
        for (const auto& c : room.clients()) {
            engine::GameObject* bob = c->copyOf("Bob");
            // A missing copy counts as a mismatch, so a player who has died or not yet appeared
            // can't pass for one at the right health.
            if (!bob ||
                std::fabs(bob->GetComponent<kx_PlayerHealthManager>()->health - value) > 0.01f)
                return false;
        }
        return true;
    };
    hit(25, physics::HumanBone::Spine);
    ASSERT_TRUE(room.StepUntil([&] { return allAt(75); }, 5.0f));
    // The head box multiplies by ten, so 25 becomes 250 against the 75 health left.
    hit(25, physics::HumanBone::Head);
    ASSERT_TRUE(room.StepUntil([&] { return copies("Bob") == 0; }, 5.0f));
    // Leaves time for a second kill credit to arrive, which the exact count below would then
    // catch.
    room.StepFor(0.5f);
    game::SimClient& ann = *room.find("Ann");
    engine::World::Scope scope(ann.world);
    EXPECT_EQ(kx_ExtensionsNet::GetKills(ann.client().localPlayer()), 1);
    EXPECT_EQ(kx_ExtensionsNet::GetPlayerScore(ann.client().localPlayer()), 75)
        << "a kill and its head-shot bonus";
}

}  // namespace
}  // namespace player_test
