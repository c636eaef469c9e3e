// The progression across the clients of one room on the loopback service: the 2v2 team
// deathmatch, two overlapping spy planes, the helicopter's shots, and the free for all.
#include <gtest/gtest.h>

#include "periphery/kx_mini_map.h"
#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "progression/kx_kill_streak_ability_ui.h"
#include "two_vs_two.h"

namespace progression_test {
namespace {

TEST(ProgressionRoomLoopback, TwoVsTwoLevelsStreaksAbilitiesAndAForgedEvent) {
    connections::LocalServices services;
    ProgressionRoom r(GameMode::TDM, game::LocalConnection(services));
    TwoVsTwoStreaksAndLevels(r, false);
    if (HasFatalFailure()) return;
    TwoVsTwoHelicopterAndStrike(r, true);
}

TEST(ProgressionRoomLoopback, TwoOverlappingSpyPlanesCountUntilBothHaveEnded) {
    connections::LocalServices services;
    ProgressionRoom r(GameMode::TDM, game::LocalConnection(services));
    TwoVsTwoStreaksAndLevels(r, true);
    if (HasFatalFailure()) return;
    // Alice is choosing something (a strike's point): carol's plane must not unblock her.
    r.handler("alice").isExecutingAbility = true;
    ASSERT_TRUE(r.use("carol", AbilityType::UAV));
    const double carolStart = r.room().time();
    ASSERT_TRUE(r.room().StepUntil([&] { return r.handler("alice").activeAUVs == 2; }, 2.0f));
    r.room().StepFor(3.0f);
    EXPECT_TRUE(r.handler("alice").isExecutingAbility) << "somebody else's event cleared it";
    r.handler("alice").isExecutingAbility = false;
    ASSERT_TRUE(r.room().StepUntil([&] { return r.handler("alice").activeAUVs == 1; }, 10.0f))
        << "alice's plane ended first, carol's still counts";
    r.room().StepFor(0.5f);
    EXPECT_TRUE(r.markersShown("alice")) << r.describeMarkers("alice");
    ASSERT_TRUE(r.room().StepUntil([&] { return r.handler("alice").activeAUVs == 0; },
                                   static_cast<float>(carolStart + 12.0 - r.room().time())));
    r.room().StepFor(0.5f);
    EXPECT_FALSE(r.markersShown("alice")) << r.describeMarkers("alice");
    EXPECT_EQ(r.handler("bob").activeAUVs, 0) << "enemy planes never count";
}

TEST(ProgressionRoomLoopback, InAFreeForAllOnlyTheCallerIsFriendly) {
    connections::LocalServices services;
    ProgressionRoom r(GameMode::FFA, game::LocalConnection(services));
    r.join({"alice", "bob", "carol"});
    r.kill("alice", "bob");
    r.kill("alice", "carol");
    r.kill("alice", "bob");
    engine::World& alice = r.client("alice").world;
    {
        // The spy plane's key, as the player presses it.
        engine::World::Scope scope(alice);
        const engine::KeyCode key = r.handler("alice").Find(AbilityType::UAV)->ExecuteKeyCode;
        engine::Input::of(alice).scripted().tap(key);
    }
    r.room().StepFor(1.0f);
    EXPECT_TRUE(r.handler("alice").Find(AbilityType::UAV)->Used) << "the key used it";
    EXPECT_EQ(r.saw("FRIENDLY AUV IN AIR"), Names{"alice"});
    EXPECT_EQ(r.saw("ENEMY AUV IN AIR"), (Names{"bob", "carol"}));
    EXPECT_TRUE(r.markersShown("alice")) << r.describeMarkers("alice");
    EXPECT_FALSE(r.markersShown("bob"));
    EXPECT_FALSE(r.markersShown("carol"));

    // A strike whose caller dies while choosing its point: the pick is cancelled, the
    // cursor is the game's again, nothing is dropped and other abilities can be used.
    for (const char* victim : {"bob", "carol", "bob", "carol"}) r.kill("alice", victim);
    {
        // The strike's button on the HUD.
        engine::World::Scope scope(alice);
        kx_KillStreakAbilityUI::Instance()->OnButtonPressed(
            r.handler("alice").IndexOf(AbilityType::MissileGust));
        ASSERT_TRUE(kx_MiniMap::Instance()->isPicking());
        EXPECT_EQ(engine::Cursor::lockState(), engine::CursorLockMode::None);
    }
    ASSERT_TRUE(r.room().StepUntil([&] { return r.copies("bob") == 3; }, 10.0f));
    r.kill("bob", "alice");
    engine::World::Scope scope(alice);
    EXPECT_FALSE(kx_MiniMap::Instance()->isPicking());
    EXPECT_EQ(engine::Cursor::lockState(), engine::CursorLockMode::Locked);
    EXPECT_TRUE(engine::Cursor::icon().empty());
    EXPECT_FALSE(r.handler("alice").isExecutingAbility);
    EXPECT_EQ(r.handler("alice").currentMissileExecuter.get(), nullptr);
    EXPECT_EQ(r.probe("alice").missilesDropped, 0);
}

}  // namespace
}  // namespace progression_test
