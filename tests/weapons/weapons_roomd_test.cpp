// The duel over UDP: Ann (Team1) shoots Ben (Team2) through a korvo-roomd process on a free
// loopback port, in real time. Ben's health falls alike on both clients and his death is
// credited to Ann once.
#include <gtest/gtest.h>

#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_extensions_net.h"
#include "game/sim_room.h"
#include "game/sim_weapons.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_health_manager.h"
#include "tests/room/roomd_process.h"

namespace {

using engine::Vector3;

float healthOf(game::SimClient& viewer, const std::string& nick) {
    engine::GameObject* copy = viewer.copyOf(nick);
    return copy ? copy->GetComponent<kx_PlayerHealthManager>()->health : -1.0f;
}

}  // namespace

TEST(WeaponsOverUdp, ADuelAgreesOnBothClientsAndCreditsTheKillOnce) {
    roomtest::RoomdProcess roomd;
    ASSERT_TRUE(roomd.waitReady());
    game::SimRoom room({}, game::ServerConnection(roomd.address()));
    game::SimClient& ann = room.AddClient("Ann");
    game::SimClient& ben = room.AddClient("Ben");
    ASSERT_TRUE(room.Join(ann));
    ASSERT_TRUE(room.Join(ben));
    room.Spawn(ann, Team::Team1, {-6, 1, -15});
    room.Spawn(ben, Team::Team2, {6, 1, -15}, -90.0f);
    ASSERT_TRUE(room.StepUntil([&] { return ann.copyOf("Ben") && ben.copyOf("Ann"); }, 10.0f));
    for (game::SimClient* c : {&ann, &ben}) {
        engine::World::Scope scope(c->world);
        kx_EventHandler::CallOnMatchStart();  // as the match clock does
    }
    room.StepFor(5.5f);  // past the spawn protection

    game::AimAt(ann, ann.copyOf("Ben")->transform().position() + Vector3{0, 0.3f, 0});
    game::HoldFire(ann, true);
    room.StepFor(0.12f);
    game::HoldFire(ann, false);
    ASSERT_TRUE(room.StepUntil(
        [&] { return healthOf(ann, "Ben") < 100.0f && healthOf(ben, "Ben") < 100.0f; }, 3.0f));
    room.StepFor(0.5f);
    EXPECT_FLOAT_EQ(healthOf(ann, "Ben"), healthOf(ben, "Ben"));
    EXPECT_EQ(std::fmod(100.0f - healthOf(ben, "Ben"), 28.0f), 0.0f) << healthOf(ben, "Ben");

    game::AimAt(ann, ann.copyOf("Ben")->transform().position() + Vector3{0, 0.3f, 0});
    game::HoldFire(ann, true);
    ASSERT_TRUE(room.StepUntil([&] { return !ann.copyOf("Ben") && !ben.player(); }, 5.0f));
    game::HoldFire(ann, false);
    room.StepFor(1.0f);
    engine::World::Scope scope(ann.world);
    EXPECT_EQ(kx_ExtensionsNet::GetKills(ann.client().localPlayer()), 1);
}
