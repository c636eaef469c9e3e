// Game and real time of one world: the scaled clock behaviours read (it stops at time
// scale 0), the unscaled clock fades and real-time waits read, the fixed step, frame count.
#pragma once

#include <cstdint>

namespace engine {

struct TimeState {
    double time = 0.0;  // scaled seconds since the world started
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    float deltaTime = 0.0f;  // of the current frame; fixedDeltaTime inside FixedUpdate
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    float timeScale = 1.0f;
    float smoothDeltaTime = 0.0f;
    std::int64_t frameCount = 0;
    bool inFixedStep = false;
    double realtimeSinceStartup = 0.0;
};

// Reads the current world's clock, as game code expects of a global Time.
namespace Time {
float deltaTime();
float unscaledDeltaTime();
float fixedDeltaTime();
float time();
float unscaledTime();
float fixedTime();
float timeScale();
void setTimeScale(float scale);
float smoothDeltaTime();
float realtimeSinceStartup();
std::int64_t frameCount();
double timeAsDouble();
double unscaledTimeAsDouble();
}  // namespace Time

}  // namespace engine
