// Global-style clock accessors reading the current world.
#include "platform/engine/time.h"

#include "platform/engine/world.h"

namespace engine::Time {

namespace {
// Answers clock reads from the TimeState of World::current(), fetched afresh on each call, so the
// same call follows whichever world is current. Outside a world the readers see default values:
// time 0 and scale 1. While inFixedStep is set, deltaTime and time switch to the fixed-step
// values.
TimeState& state() {
    static TimeState none;  // outside any world: a stopped clock, never written
    World* w = World::current();
    return w ? w->time() : none;
}
}  // namespace

float deltaTime() {
    const TimeState& t = state();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float unscaledDeltaTime() { return state().unscaledDeltaTime; }
float fixedDeltaTime() { return state().fixedDeltaTime; }
float time() {
    const TimeState& t = state();
    return static_cast<float>(t.inFixedStep ? t.fixedTime : t.time);
}
float unscaledTime() { return static_cast<float>(state().unscaledTime); }
float fixedTime() { return static_cast<float>(state().fixedTime); }
float timeScale() { return state().timeScale; }
void setTimeScale(float scale) {
    // A negative scale becomes 0, so -2 stops the clock instead of reversing it.
    if (World* w = World::current()) w->time().timeScale = scale < 0.0f ? 0.0f : scale;
}
float smoothDeltaTime() { return state().smoothDeltaTime; }
float realtimeSinceStartup() { return static_cast<float>(state().realtimeSinceStartup); }
std::int64_t frameCount() { return state().frameCount; }
// Unlike time(), this ignores inFixedStep and keeps double precision; near 100000 seconds a float
// can only step by about 0.008.
double timeAsDouble() { return state().time; }
double unscaledTimeAsDouble() { return state().unscaledTime; }

}  // namespace engine::Time
