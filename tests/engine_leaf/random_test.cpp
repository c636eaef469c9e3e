// Per-world random numbers: the same seed replays the same numbers, worlds do not share
// a generator, and every helper stays in its documented range.
#include "platform/engine/random.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/engine/world.h"

namespace {

// Draws numbers from seeded generators, first through the static calls on the current world, then
// from a RandomSource used on its own. The first test compares whole sequences between worlds, so
// the number and order of draws in each matter. The second draws many values and checks the bounds
// of each helper. Its seed is fixed, so a failure repeats on the next run.
TEST(Random, SameSeedSameNumbersAndWorldsAreIndependent) {
    engine::World a(engine::WorldOptions::ForTest("rnd-a", 42));
    engine::World b(engine::WorldOptions::ForTest("rnd-b", 42));
    engine::World c(engine::WorldOptions::ForTest("rnd-c", 43));
    std::vector<int> fromA, fromB, fromC;
    // World c draws between a's draws. A shared generator would disturb both sequences, and a
    // would no longer match b.
    for (int i = 0; i < 20; ++i) {
        {
            engine::World::Scope s(a);
            fromA.push_back(engine::Random::Range(0, 1000));
        }
        {
            engine::World::Scope s(c);
            fromC.push_back(engine::Random::Range(0, 1000));
        }
    }
    // Drawing in world a did not move world b's sequence.
    for (int i = 0; i < 20; ++i) {
        engine::World::Scope s(b);
        fromB.push_back(engine::Random::Range(0, 1000));
    }
    EXPECT_EQ(fromA, fromB);
    // Seeds 42 and 43 differ by one and must still give different sequences.
    EXPECT_NE(fromA, fromC);
    engine::World::Scope s(a);
    engine::Random::InitState(7);
    const float first = engine::Random::value();
    // Setting the same state again restarts the sequence, so the next value equals the first.
    engine::Random::InitState(7);
    EXPECT_EQ(first, engine::Random::value());
}

TEST(Random, RangesAndShapes) {
    engine::RandomSource r(5);
    std::set<int> seen;
    // One generator serves all the helpers in turn. With 2000 rounds each of the four possible
    // integers should turn up, which the set checks afterwards.
    for (int i = 0; i < 2000; ++i) {
        const int v = r.range(2, 6);
        ASSERT_GE(v, 2);
        ASSERT_LT(v, 6);
        seen.insert(v);
        const float f = r.range(-1.5f, 1.5f);
        // The float range may return both of its ends, unlike the int range, which leaves out its
        // upper bound.
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 1.5f);
        ASSERT_LE(r.insideUnitSphere().magnitude(), 1.0f + 1e-6f);
        ASSERT_NEAR(1.0f, r.onUnitSphere().magnitude(), 1e-4f);
        ASSERT_LE(r.insideUnitCircle().magnitude(), 1.0f + 1e-6f);
        const engine::Quaternion q = r.rotation();
        // A rotation has to be a quaternion of length 1, within rounding.
        ASSERT_NEAR(1.0f, std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1e-4f);
        // With swapped bounds the first argument is still the one included: 5 can occur and 2
        // cannot.
        const int reversed = r.range(5, 2);  // (2, 5]
        ASSERT_GT(reversed, 2);
        ASSERT_LE(reversed, 5);
    }
    EXPECT_EQ((std::set<int>{2, 3, 4, 5}), seen);
    // Equal bounds would leave an empty int range, so the bound itself is returned.
    EXPECT_EQ(4, r.range(4, 4));
    EXPECT_EQ(3.0f, r.range(3.0f, 3.0f));
    // Full int span does not overflow.
    const int wide = r.range(INT_MIN, INT_MAX);
    // The span is 4294967295, too large for an int, yet the upper bound must still be left out.
    EXPECT_LT(wide, INT_MAX);
}

}  // namespace
