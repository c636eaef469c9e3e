// The cover registry's selections: nearest within reach or at any distance, at random around
// a point, the neighbour given instead of a cover taken moments ago, and no covers at all.
#include <gtest/gtest.h>

#include <set>

#include "bots/kx_ai_cover_point.h"
#include "bots/kx_ai_covert_point_manager.h"
#include "platform/engine/game_object.h"
#include "tests/bots/bot_fixture.h"

namespace bots_test {
namespace {

// Places covers in a bot world and checks which one the manager hands out for a point. The tests
// that need covers place them, step the world once and only then query. Selections mark covers as
// used, so a test either sets UsageTime to 0 to keep them all free or relies on the mark to reach
// the neighbours.
class Covers : public BotWorld {
  protected:
    kx_AICovertPointManager& registry() { return *kx_AICovertPointManager::Instance(); }
};

TEST_F(Covers, TheNearestWithinReachUnlessExcludedAndAnyDistanceWhenForced) {
    kx_AICoverPoint& near = cover({5, 0, 0});
    kx_AICoverPoint& mid = cover({12, 0, 0});
    kx_AICoverPoint& far = cover({90, 0, 0});
    world().step();
    kx_AICovertPointManager& r = registry();
    r.UsageTime = 0;  // every cover free
    EXPECT_EQ(r.GetCloseCover({0, 0, 0}), &near);
    EXPECT_EQ(r.GetCloseCover({0, 0, 0}, &near), &mid);
    // The far cover is about 41 units away here, still within reach, while the -80 query below is
    // 85 from its nearest cover and gets null.
    EXPECT_EQ(r.GetCloseCover({80, 0, 40}), &far);
    EXPECT_EQ(r.GetCloseCover({-80, 0, 0}), nullptr);  // beyond MaxDistance of all
    EXPECT_EQ(r.GetCloseCoverForced({-80, 0, 0}), &near);
}

TEST_F(Covers, ACoverTakenMomentsAgoHandsOutOneOfItsNeighbours) {
    kx_AICoverPoint& a = cover({5, 0, 0});
    kx_AICoverPoint& b = cover({5, 0, 8});
    kx_AICoverPoint& c = cover({-5, 0, 8});
    kx_AICoverPoint& lone = cover({40, 0, 0});
    a.NeighbordPoints = {&b, &c};
    world().step();
    kx_AICovertPointManager& r = registry();
    EXPECT_EQ(r.GetCloseCover({0, 0, 0}), &a);  // never used: itself
    std::set<kx_AICoverPoint*> handedOut;
    // The first call marked a as used and no step runs in between, so these calls go to its
    // neighbours. Twenty draws make it very unlikely that one of the two is missed.
    for (int i = 0; i < 20; ++i) handedOut.insert(r.GetCloseCover({0, 0, 0}));
    EXPECT_EQ(handedOut, (std::set<kx_AICoverPoint*>{&b, &c}));
    // Without neighbours a busy cover is still itself.
    EXPECT_EQ(r.GetCloseCover({40, 0, 0}), &lone);
    EXPECT_EQ(r.GetCloseCover({40, 0, 0}), &lone);
}

TEST_F(Covers, OnARadiusAtRandomAmongThoseInsideElseAmongAll) {
    kx_AICoverPoint& in1 = cover({3, 0, 0});
    kx_AICoverPoint& in2 = cover({0, 0, 4});
    kx_AICoverPoint& out = cover({30, 0, 0});
    world().step();
    kx_AICovertPointManager& r = registry();
    r.UsageTime = 0;
    std::set<kx_AICoverPoint*> inside, anywhere;
    for (int i = 0; i < 40; ++i) inside.insert(r.GetCoverOnRadius({0, 0, 0}, 10));
    EXPECT_EQ(inside, (std::set<kx_AICoverPoint*>{&in1, &in2}));
    // The nearest cover is about 73 units from this point, so a radius of 5 holds none and the
    // draw falls back to the whole list.
    for (int i = 0; i < 60; ++i) anywhere.insert(r.GetCoverOnRadius({-50, 0, -50}, 5));
    EXPECT_EQ(anywhere, (std::set<kx_AICoverPoint*>{&in1, &in2, &out}));
}

TEST_F(Covers, WithoutCoversEverySelectionWarnsAndFindsNone) {
    kx_AICovertPointManager& r = registry();
    EXPECT_EQ(r.GetCloseCover({0, 0, 0}), nullptr);
    EXPECT_EQ(r.GetCloseCoverForced({0, 0, 0}), nullptr);
    EXPECT_EQ(r.GetCoverOnRadius({0, 0, 0}, 20), nullptr);
    int warnings = 0;
    for (const engine::LogEntry& e : world().log().entries())
        warnings += e.text ==
                    "There is no Cover Points for bots in this scene, bots behave "
                    "will be limited.";
    // One warning for each of the three calls above, matched on the full text.
    EXPECT_EQ(warnings, 3);
}

}  // namespace
}  // namespace bots_test
