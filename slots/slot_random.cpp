// Seeding and the engine-less fallback of the slot machine's generators.
#include "slots/slot_random.h"

#include <vector>

namespace Korvo::Slots {

SlotRandom::SlotRandom(RNGType type, uint64_t seedValue) : type_(type) { seed(seedValue); }

void SlotRandom::seed(uint64_t seedValue) {
    tarn_.seed(static_cast<std::mt19937::result_type>(seedValue ^ (seedValue >> 32)));
    fallbackState_ = seedValue;
}

void SlotRandom::keyMersenneTwister(uint64_t seedValue) {
    std::vector<uint32_t> key(MersenneTwister::kDefaultKey.begin(),
                              MersenneTwister::kDefaultKey.end());
    key.push_back(static_cast<uint32_t>(seedValue));
    key.push_back(static_cast<uint32_t>(seedValue >> 32));
    mt_.initByArray(key);
}

int SlotRandom::fallbackRange(int lo, int hi) {
    // SplitMix64, then a multiply-shift onto the range: unbiased enough for a 2^64 source
    // and far cheaper than a division.
    fallbackState_ += 0x9e3779b97f4a7c15ull;
    uint64_t z = fallbackState_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
    // Both factors are below 2^32 (a range spans at most 2^32 values), so the product fits.
    const uint64_t scaled = ((z >> 32) * span) >> 32;
    return static_cast<int>(lo + static_cast<int64_t>(scaled));
}

}  // namespace Korvo::Slots
