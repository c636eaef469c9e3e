// MT19937 state set-up and tempering, following the published reference algorithm.
#include "slots/mersenne_twister.h"

namespace Korvo::Slots {

// Seeding fills the kN state words and sets mti_ to kN, which marks them as used up; the next draw
// then calls twist for a fresh block and tempers one word per call. Any change to the arithmetic
// or its order changes the sequence a key yields.
void MersenneTwister::initGenrand(uint32_t seed) {
    mt_[0] = seed;
    for (int i = 1; i < kN; ++i)
        mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<uint32_t>(i);
    mti_ = kN;
}

void MersenneTwister::initByArray(std::span<const uint32_t> key) {
    initGenrand(19650218u);
    int i = 1;
    size_t j = 0;
    const size_t keyLength = key.empty() ? 1 : key.size();
    // Runs for the longer of state and key, so no key word is left out: four words are each used
    // 156 times in 624 steps.
    for (size_t k = (kN > keyLength ? kN : keyLength); k > 0; --k) {
        const uint32_t keyWord = key.empty() ? 0 : key[j];
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + keyWord +
                 static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= kN) {
            // Carries the last word to the front, so that mt_[i - 1] continues the chain at i = 1.
            mt_[0] = mt_[kN - 1];
            i = 1;
        }
        if (j >= keyLength) j = 0;
    }
    for (int k = kN - 1; k > 0; --k) {
        mt_[i] =
            (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
        ++i;
        if (i >= kN) {
            mt_[0] = mt_[kN - 1];
            i = 1;
        }
    }
    mt_[0] = 0x80000000u;  // assures a non-zero initial state
    mti_ = kN;
}

void MersenneTwister::twist() {
    constexpr uint32_t kMatrixA = 0x9908b0dfu, kUpper = 0x80000000u, kLower = 0x7fffffffu;
    int k = 0;
    for (; k < kN - kM; ++k) {
        const uint32_t y = (mt_[k] & kUpper) | (mt_[k + 1] & kLower);
        mt_[k] = mt_[k + kM] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    for (; k < kN - 1; ++k) {
        const uint32_t y = (mt_[k] & kUpper) | (mt_[k + 1] & kLower);
        // kM - kN is -227, so this reads words already renewed in this pass; the loops must run in
        // this order.
        mt_[k] = mt_[k + (kM - kN)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    const uint32_t y = (mt_[kN - 1] & kUpper) | (mt_[0] & kLower);
    mt_[kN - 1] = mt_[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    mti_ = 0;
}

uint32_t MersenneTwister::genrandInt32() {
    if (mti_ >= kN) {
        if (mti_ == kN + 1) initGenrand(5489u);  // never seeded: the reference default
        twist();
    }
    // Tempering changes only the copy, as twist needs the raw state.
    uint32_t y = mt_[mti_++];
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= (y >> 18);
    return y;
}

}  // namespace Korvo::Slots
