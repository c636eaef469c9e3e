// The rules a hit passes on the shooter's client (friendly fire, protection, a waiting match),
// health pickups clamped here and sent as they are, the suicide limit, and an area that
// burns every second while stood in.
#include <gtest/gtest.h>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "match/kx_game_manager.h"
#include "player/kx_health_probe.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

// Covers the checks made before a hit leaves the shooter's client, together with other ways a
// player's health changes: pickups, suicide and a burning area. The tests act inside one client's
// world and then step the room to see what reached the copies. HitsOn reads the probe of a single
// client, and since its events pile up over a test, callers compare the count before and after an
// action.
class HealthRules : public HealthRoomBase {
  protected:
    int hitsOn(const std::string& viewer, const std::string& victim) {
        engine::World::Scope scope(client(viewer).world);
        int n = 0;
        for (const HealthProbeEvent& e : kx_HealthProbe::Events())
            n += e.kind == HealthProbeEvent::Kind::Hit && e.victim == victim ? 1 : 0;
        return n;
    }
};

TEST_F(HealthRules, AHitIsSentOnlyWhenTheShootersCopyAdmitsIt) {
    duel();
    struct Case {
        const char* victim;
        MatchState state;
        bool sent;
    } cases[] = {
        {"Bob", MatchState::Playing, true},   // an enemy
        {"Cid", MatchState::Playing, false},  // a team mate, friendly fire off
        {"Bob", MatchState::Waiting, false},  // the match waits for players
    };
    for (const Case& c : cases) {
        {
            engine::World::Scope scope(client("Ann").world);
            // Changed on Ann's client alone, since it is her copy that decides whether the hit is
            // sent.
            kx_GameManager::Instance()->GameMatchState = c.state;
        }
        const int before = hitsOn("Ann", c.victim);
        hit("Ann", c.victim, 5);
        // The wait is the same for hits that should not be sent, so that one sent by mistake has
        // time to show up in the count.
        room().StepFor(0.5f);
        EXPECT_EQ(hitsOn("Ann", c.victim) - before, c.sent ? 1 : 0)
            << c.victim << " " << enumName(c.state);
    }
    // A copy still protected refuses: Bob spawns again, and is hit at once.
    {
        engine::World::Scope scope(client("Ann").world);
        kx_GameManager::Instance()->GameMatchState = MatchState::Playing;
    }
    // Bob has already lost 5 to the first case, so 100 is more than enough to kill him.
    hit("Ann", "Bob", 100);
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 0; }, 2.0f));
    ASSERT_TRUE(room().StepUntil([&] { return copies("Bob") == 3; }, 8.0f));
    // Half a second into the new life is well inside the 5 s of protection.
    room().StepFor(0.5f);
    hit("Ann", "Bob", 30);
    room().StepFor(0.5f);
    EXPECT_TRUE(allAt("Bob", 100)) << "protected for 5 s after the spawn";
}

TEST_F(HealthRules, AHealthPickupIsClampedHereAndSentAsItIs) {
    duel();
    hit("Ann", "Bob", 20);
    ASSERT_TRUE(room().StepUntil([&] { return allAt("Bob", 80); }, 2.0f));
    {
        engine::World::Scope scope(client("Bob").world);
        kx_EventHandler::DispatchPickUpHealth(50);
        // Read before the room steps, so the clamp must happen at once on Bob's client: 80 and 50
        // make 130, kept as 100.
        EXPECT_FLOAT_EQ(healthOf("Bob", "Bob")->health, 100.0f);
        EXPECT_FLOAT_EQ(healthOf("Bob", "Bob")->damageAlphaValue, 1.0f);
    }
    room().StepFor(0.5f);
    EXPECT_TRUE(allAt("Bob", 100)) << "130 was sent; every copy keeps its maximum";
}

TEST_F(HealthRules, TooManySuicidesTakeThePlayerOutOfTheMatch) {
    duel();
    game::SimClient& bob = client("Bob");
    int maxAttempts = 0;
    {
        engine::World::Scope scope(bob.world);
        maxAttempts = kx_GameData::Instance()->maxSuicideAttempts;
    }
    // Runs once more than the limit. With a limit of 3 the rounds are 0 to 3, and the fourth
    // suicide is the one that takes Bob out.
    for (int i = 0; i <= maxAttempts; ++i) {
        ASSERT_TRUE(room().StepUntil([&] { return bob.player() != nullptr; }, 8.0f)) << i;
        room().StepFor(5.5f);  // past the protection
        {
            engine::World::Scope scope(bob.world);
            kx_Korvo::LocalPlayer::Suicide(true);
        }
        room().StepFor(0.5f);
        // The last round is left to the check after the loop, which allows up to 3 s for Bob to
        // leave.
        if (i < maxAttempts) {
            EXPECT_TRUE(bob.client().inRoom()) << "suicide " << i + 1;
            EXPECT_EQ(copies("Bob"), 0) << "it kills";
        }
    }
    EXPECT_TRUE(room().StepUntil([&] { return !bob.client().inRoom(); }, 3.0f))
        << "the suicide past the limit leaves the room";
}

TEST_F(HealthRules, ABurningAreaHurtsEverySecondUntilLeft) {
    duel();
    game::SimClient& bob = client("Bob");
    {
        engine::World::Scope scope(bob.world);
        bob.player()->transform().setPosition({0, 1.1f, 3.2f});  // into the burning drum
    }
    // Burns fall at about 0, 1 and 2 s, so 2.6 s holds three of them: 3 times 5 off 100 leaves 85.
    // Stopping between two burns keeps a small shift in timing from changing the count.
    room().StepFor(2.6f);
    const float burnt = healthOf("Bob", "Bob")->health;
    EXPECT_FLOAT_EQ(burnt, 85.0f) << "5 at once and every second after";
    {
        engine::World::Scope scope(bob.world);
        bob.player()->transform().setPosition({6, 1.1f, 8});
    }
    // Two more burns would fit into these 2 s. The wait is also short enough that regeneration,
    // about 3.48 s after the last damage, hasn't begun to raise the value.
    room().StepFor(2.0f);
    EXPECT_TRUE(allAt("Bob", burnt)) << "no more once out";
}

}  // namespace
}  // namespace player_test
