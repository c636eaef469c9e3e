// Seeded random numbers per world, so a world replays the same from the same seed:
// Random::Range(0, 3), Random::value(), Random::insideUnitSphere() on the current world.
#pragma once

#include <cstdint>

#include "platform/engine/math.h"

namespace engine {

class World;

// One world's generator (xoshiro128**, seeded through splitmix64): the same numbers on
// every platform, unlike the standard library's distributions.
class RandomSource {
  public:
    explicit RandomSource(World& world);
    explicit RandomSource(std::uint64_t seed) { initState(seed); }

    static RandomSource& of(World& world);

    void initState(std::uint64_t seed);
    std::uint32_t nextUInt();
    // In [0, 1], both ends included.
    float value();
    // In [min, max) for integers; max <= min gives min when equal, else a value in (max, min].
    int range(int min, int max);
    // In [min, max], both ends included.
    float range(float min, float max);
    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();
    Vector2 insideUnitCircle();
    Quaternion rotation();

  private:
    std::uint32_t below(std::uint32_t bound);  // uniform in [0, bound), bound > 0
    std::uint32_t s_[4];
};

// The statics game code calls; they use World::current()'s generator.
class Random {
  public:
    static int Range(int min, int max);
    static float Range(float min, float max);
    static float value();
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();
    static Vector2 insideUnitCircle();
    static Quaternion rotation();
    static void InitState(int seed);
};

}  // namespace engine
