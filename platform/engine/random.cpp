// The per-world generator and the statics that reach it.
#include "platform/engine/random.h"

#include <cassert>
#include <cmath>

#include "platform/engine/world.h"

namespace engine {

namespace {
// Turns a 64-bit seed into four 32-bit words of state and derives integers, floats, points and
// rotations from them. Randomness comes from nextUInt(), which advances the state, so the order
// and number of draws decide what later calls return. The point functions retry until a candidate
// fits, so one call may use several rounds of draws. The Random statics look up the current
// world's generator on each call, so a world must be current first.
std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
std::uint32_t rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

RandomSource::RandomSource(World& world) { initState(world.seed()); }

RandomSource& RandomSource::of(World& world) { return world.service<RandomSource>(); }

void RandomSource::initState(std::uint64_t seed) {
    std::uint64_t x = seed;
    // The declarators run left to right, so a takes the first output and b the second; swapping
    // them changes the sequence of a given seed.
    const std::uint64_t a = splitmix64(x), b = splitmix64(x);
    s_[0] = static_cast<std::uint32_t>(a);
    s_[1] = static_cast<std::uint32_t>(a >> 32);
    s_[2] = static_cast<std::uint32_t>(b);
    s_[3] = static_cast<std::uint32_t>(b >> 32);
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // the one state it cannot leave
}

std::uint32_t RandomSource::nextUInt() {
    const std::uint32_t result = rotl(s_[1] * 5, 7) * 9;
    // Taken before the mixing below overwrites s_[1].
    const std::uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

std::uint32_t RandomSource::below(std::uint32_t bound) {
    // Lemire's multiply-and-reject: no bias towards small values.
    std::uint64_t m = static_cast<std::uint64_t>(nextUInt()) * bound;
    auto low = static_cast<std::uint32_t>(m);
    // The threshold is 2^32 mod bound and so less than bound, which lets most draws skip the
    // division. For bound 3 it is 1, so only low == 0 is drawn again.
    if (low < bound) {
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            m = static_cast<std::uint64_t>(nextUInt()) * bound;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

// The top 24 bits fit a float exactly, so 0 gives 0 and 16777215 gives 1.
float RandomSource::value() { return static_cast<float>(nextUInt() >> 8) * (1.0f / 16777215.0f); }

int RandomSource::range(int min, int max) {
    if (min == max) return min;
    if (min < max) {
        // Subtracting in 64 bits keeps a span wider than int from overflowing.
        const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
        return static_cast<int>(min + static_cast<std::int64_t>(below(span)));
    }
    // For range(3, 0) the span is 3 and below() gives 0 to 2, so the result is 1 to 3.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(min) - max);
    return static_cast<int>(max + 1 + static_cast<std::int64_t>(below(span)));
}

float RandomSource::range(float min, float max) { return min + (max - min) * value(); }

Vector3 RandomSource::insideUnitSphere() {
    while (true) {
        Vector3 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
        if (v.sqrMagnitude() <= 1.0f) return v;
    }
}

Vector3 RandomSource::onUnitSphere() {
    while (true) {
        Vector3 v = insideUnitSphere();
        const float m = v.magnitude();
        // Draws too near the centre are repeated, since dividing by a tiny or zero length gives no
        // usable direction.
        if (m > 1e-4f) return v / m;
    }
}

Vector2 RandomSource::insideUnitCircle() {
    while (true) {
        Vector2 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
        if (v.sqrMagnitude() <= 1.0f) return v;
    }
}

Quaternion RandomSource::rotation() {
    // Uniform over all rotations (Shoemake's method).
    const float u1 = value(), u2 = value() * 2.0f * Mathf::PI, u3 = value() * 2.0f * Mathf::PI;
    const float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
    return Quaternion{a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)}
        .normalized();
}

namespace {
RandomSource& current() {
    World* w = World::current();
    assert(w && "Random needs a current world: step it or enter it with World::Scope");
    return RandomSource::of(*w);
}
}  // namespace

int Random::Range(int min, int max) { return current().range(min, max); }
float Random::Range(float min, float max) { return current().range(min, max); }
float Random::value() { return current().value(); }
Vector3 Random::insideUnitSphere() { return current().insideUnitSphere(); }
Vector3 Random::onUnitSphere() { return current().onUnitSphere(); }
Vector2 Random::insideUnitCircle() { return current().insideUnitCircle(); }
Quaternion Random::rotation() { return current().rotation(); }
void Random::InitState(int seed) {
    // Going through 32 bits first avoids sign extension: -1 seeds 4294967295.
    current().initState(static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)));
}

}  // namespace engine
