// The Mersenne Twister against outputs of the reference algorithm for the machine's key,
// and the range mapping the draws use.
#include "slots/mersenne_twister.h"

#include <gtest/gtest.h>

#include "slots/slot_random.h"

using Korvo::Slots::MersenneTwister;

// Outputs 1-5, 624, 625 (the first after a twist) and 1000 of the reference generator
// seeded by array with {0x123, 0x234, 0x345, 0x456}.
TEST(MersenneTwister, MatchesReferenceSequenceForTheFixedKey) {
    MersenneTwister mt;
    std::vector<uint32_t> out;
    for (int i = 0; i < 1000; ++i) out.push_back(mt.genrandInt32());
    EXPECT_EQ(out[0], 1067595299u);
    EXPECT_EQ(out[1], 955945823u);
    EXPECT_EQ(out[2], 477289528u);
    EXPECT_EQ(out[3], 4107218783u);
    EXPECT_EQ(out[4], 4228976476u);
    EXPECT_EQ(out[623], 144400272u);
    EXPECT_EQ(out[624], 3768408841u);
    EXPECT_EQ(out[999], 3460025646u);
}

TEST(MersenneTwister, RandomRangeFoldsSignedOutputsOntoTheRange) {
    // Outputs 4 and 5 read as signed integers are negative: |x mod 10| keeps them in range.
    MersenneTwister mt;
    const int expected[] = {9, 3, 8, 3, 0};
    for (int e : expected) EXPECT_EQ(mt.RandomRange(0, 9), e);
    MersenneTwister again;
    EXPECT_EQ(again.RandomRange(5, 5), 5);
    EXPECT_EQ(again.RandomRange(-3, 3), -3 + 955945823 % 7);
}

TEST(SlotRandom, EveryGeneratorStaysInsideTheRangeAndRepeatsFromItsSeed) {
    using Korvo::Slots::RNGType;
    using Korvo::Slots::SlotRandom;
    for (auto type : {RNGType::ZeltRandom, RNGType::TarnRandom, RNGType::MersenneTwister}) {
        SlotRandom a(type, 42), b(type, 42);
        std::vector<int> seen(7, 0);
        for (int i = 0; i < 7000; ++i) {
            const int x = a.Range(0, 6);
            ASSERT_GE(x, 0);
            ASSERT_LE(x, 6);
            ASSERT_EQ(x, b.Range(0, 6));
            ++seen[x];
        }
        for (int n : seen) EXPECT_GT(n, 800) << "generator " << int(type);
    }
    // The engine's generator is used when one is plugged in.
    SlotRandom plugged(RNGType::ZeltRandom, 1);
    plugged.setEngineSource({nullptr, [](void*, int lo, int) { return lo; }});
    EXPECT_EQ(plugged.Range(3, 9), 3);
}
