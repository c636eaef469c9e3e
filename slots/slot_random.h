// The three generators a machine may draw its results with, behind one call.
#pragma once

#include <cstdint>
#include <random>

#include "slots/mersenne_twister.h"
#include "slots/slot_types.h"

namespace Korvo::Slots {

// How the engine's own generator is reached: a uniform integer in lo..hi inclusive.
// The machine's scene plugs in the world's generator; without one a seeded fallback of
// the same quality stands in (headless simulation, benchmarks).
struct EngineRandomSource {
    void* context = nullptr;
    int (*range)(void* context, int lo, int hi) = nullptr;
};

class SlotRandom {
  public:
    explicit SlotRandom(RNGType type = RNGType::ZeltRandom, uint64_t seed = 0);

    RNGType type() const { return type_; }
    void setType(RNGType type) { type_ = type; }
    void setEngineSource(EngineRandomSource source) { engine_ = source; }
    // Reseeds the engine fallback and the standard-library generator; the Mersenne
    // Twister keeps its fixed key.
    void seed(uint64_t seed);
    MersenneTwister& mersenneTwister() { return mt_; }
    // Keys the Mersenne Twister with the game's fixed key extended by `seed`, so runs with
    // different seeds differ while an unseeded run plays the game's own sequence.
    void keyMersenneTwister(uint64_t seed);

    // Uniform in lo..hi inclusive with the chosen generator.
    int Range(int lo, int hi) {
        switch (type_) {
            case RNGType::MersenneTwister:
                return mt_.RandomRange(lo, hi);
            case RNGType::TarnRandom:
                return std::uniform_int_distribution<int>(lo, hi)(tarn_);
            case RNGType::ZeltRandom:
            default:
                if (engine_.range) return engine_.range(engine_.context, lo, hi);
                return fallbackRange(lo, hi);
        }
    }

  private:
    int fallbackRange(int lo, int hi);

    RNGType type_;
    MersenneTwister mt_;
    std::mt19937 tarn_;
    EngineRandomSource engine_;
    uint64_t fallbackState_ = 0;
};

}  // namespace Korvo::Slots
