// Authored animation curves: keys with values and tangents, evaluated with cubic Hermite
// segments (the tilt curve, drop curves, fade curves of the game's data).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;   // slope arriving at the key; infinite makes a step
    float outTangent = 0.0f;  // slope leaving the key; infinite makes a step
};

// What a curve does before its first key and after its last one, and what a clip does at
// its end (see animation.h). The numbers are the engine's authored values.
enum class WrapMode : std::uint8_t {
    Default = 0,
    Once = 1,
    Clamp = 1,
    Loop = 2,
    PingPong = 4,
    ClampForever = 8
};

class AnimationCurve {
  public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd,
                                    float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);

    // No keys reads 0; one key reads its value everywhere.
    float Evaluate(float time) const;
    // Returns the index of the new key (keys stay sorted by time).
    int AddKey(Keyframe key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0.0f, 0.0f}); }
    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }

    WrapMode preWrapMode = WrapMode::Clamp;
    WrapMode postWrapMode = WrapMode::Clamp;

  private:
    std::vector<Keyframe> keys_;
};

// Authored form: {"keys": [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 1}, ...],
// "preWrapMode": "Clamp", "postWrapMode": "Loop"}; a key may also be [time, value] or
// [time, value, inTangent, outTangent].
void from_json(const nlohmann::json& j, AnimationCurve& curve);

}  // namespace engine
