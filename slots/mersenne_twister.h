// The published 32-bit Mersenne Twister (MT19937), seeded by the reference
// initialisation by array, so a given key yields the same sequence everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace Korvo::Slots {

class MersenneTwister {
  public:
    // The key every machine uses, so results repeat from run to run.
    static constexpr std::array<uint32_t, 4> kDefaultKey{0x123, 0x234, 0x345, 0x456};

    MersenneTwister() { initByArray(kDefaultKey); }
    explicit MersenneTwister(std::span<const uint32_t> key) { initByArray(key); }

    void initGenrand(uint32_t seed);
    void initByArray(std::span<const uint32_t> key);
    uint32_t genrandInt32();
    // lo + |x mod (hi - lo + 1)| with x the next output read as a signed integer.
    int RandomRange(int lo, int hi) {
        const int64_t x = static_cast<int32_t>(genrandInt32());
        const int64_t span = static_cast<int64_t>(hi) - lo + 1;
        const int64_t r = x % span;
        return static_cast<int>(lo + (r < 0 ? -r : r));
    }

  private:
    static constexpr int kN = 624;
    static constexpr int kM = 397;
    void twist();
    std::array<uint32_t, kN> mt_{};
    int mti_ = kN + 1;
};

}  // namespace Korvo::Slots
