// Curve evaluation and the authored form of curves.
#include "platform/engine/curve.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace engine {

// Builds, extends, evaluates and loads curves whose keys are kept in rising time order. The
// constructor sorts and AddKey inserts in place, and the binary searches in AddKey and Evaluate
// depend on that order. Evaluate first brings an outside time into the key range by the wrap mode,
// then blends the two keys around it. Loaded keys pass through the same constructor, so they may
// be authored in any order; keys with equal times keep their given order.
AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times collapse to one key, which also keeps the slope below from dividing by zero.
    if (t0 == t1) return AnimationCurve({Keyframe{t0, v0, 0, 0}});
    const float slope = (v1 - v0) / (t1 - t0);
    // Both inner tangents equal the chord's slope, which makes the cubic a straight line: from (0,
    // 0) to (2, 4) the slope is 2 and time 1 reads 2.
    return AnimationCurve({Keyframe{t0, v0, 0, slope}, Keyframe{t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe{t0, v0, 0, 0}});
    // Flat tangents at both ends give the smooth start and stop: a quarter of the way in, the
    // value has covered only about 0.156 of the change.
    return AnimationCurve({Keyframe{t0, v0, 0, 0}, Keyframe{t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({Keyframe{t0, v, 0, 0}, Keyframe{t1, v, 0, 0}});
}

int AnimationCurve::AddKey(Keyframe key) {
    auto it = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    // The index is taken before the insert, which invalidates the iterator. A key with an existing
    // time goes after those already there.
    const auto index = it - keys_.begin();
    keys_.insert(it, key);
    return static_cast<int>(index);
}

namespace {
float wrapTime(float t, float start, float end, WrapMode mode) {
    const float len = end - start;
    // Modes other than Loop and PingPong hold the end key's time, and so does a range of zero
    // length, which fmod could not divide by.
    if (len <= 0.0f || (mode != WrapMode::Loop && mode != WrapMode::PingPong))
        return std::clamp(t, start, end);
    float local = std::fmod(t - start, mode == WrapMode::Loop ? len : 2.0f * len);
    // fmod keeps the sign of its input, so times before the start need one more period: looping
    // over 0..2, time -0.5 becomes 1.5.
    if (local < 0.0f) local += mode == WrapMode::Loop ? len : 2.0f * len;
    // The second half of a ping-pong period runs backwards: over 0..2, time 3 reads as 1.
    if (mode == WrapMode::PingPong && local > len) local = 2.0f * len - local;
    return start + local;
}
}  // namespace

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    if (keys_.size() == 1 || !std::isfinite(time)) return keys_.front().value;
    const float start = keys_.front().time, end = keys_.back().time;
    if (time < start)
        time = wrapTime(time, start, end, preWrapMode);
    else if (time > end)
        time = wrapTime(time, start, end, postWrapMode);
    // Finds the first key strictly later than the time, so its predecessor starts the segment. A
    // time equal to the last key's finds none and reads the last value.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                 [](float t, const Keyframe& k) { return t < k.time; });
    if (next == keys_.end()) return keys_.back().value;
    if (next == keys_.begin()) return keys_.front().value;
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    const float dt = b.time - a.time;
    if (dt <= 0.0f) return b.value;
    // An infinite tangent on either side of the segment makes a step: the earlier value holds
    // until the next key is reached.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    // Cubic Hermite with the tangents scaled to the segment's length.
    const float s = (time - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2,
                h11 = s3 - s2;
    return h00 * a.value + h10 * a.outTangent * dt + h01 * b.value + h11 * b.inTangent * dt;
}

namespace {
WrapMode wrapFromJson(const nlohmann::json& j) {
    const std::string s = j.get<std::string>();
    if (s == "Clamp" || s == "Once") return WrapMode::Clamp;
    if (s == "ClampForever") return WrapMode::ClampForever;
    if (s == "Default") return WrapMode::Default;
    if (s == "Loop") return WrapMode::Loop;
    if (s == "PingPong") return WrapMode::PingPong;
    throw std::invalid_argument("unknown curve wrap mode '" + s + "'");
}
}  // namespace

void from_json(const nlohmann::json& j, AnimationCurve& curve) {
    std::vector<Keyframe> keys;
    // A bare array of keys is accepted too; it carries no wrap modes, so both stay at their
    // default.
    const nlohmann::json& list = j.is_array() ? j : j.at("keys");
    for (const auto& k : list) {
        Keyframe key;
        if (k.is_array()) {
            if (k.size() != 2 && k.size() != 4)
                throw std::invalid_argument("a curve key needs 2 or 4 numbers");
            key.time = k[0].get<float>();
            key.value = k[1].get<float>();
            if (k.size() == 4) {
                key.inTangent = k[2].get<float>();
                key.outTangent = k[3].get<float>();
            }
        } else {
            key.time = k.at("time").get<float>();
            key.value = k.at("value").get<float>();
            // A tangent left out is flat, the same as in the two-number form.
            key.inTangent = k.value("inTangent", 0.0f);
            key.outTangent = k.value("outTangent", 0.0f);
        }
        keys.push_back(key);
    }
    // A malformed key throws before this point and leaves the target curve untouched. The
    // assignment also resets both wrap modes, so the authored ones must be applied after it.
    curve = AnimationCurve(std::move(keys));
    if (j.is_object()) {
        if (j.contains("preWrapMode")) curve.preWrapMode = wrapFromJson(j["preWrapMode"]);
        if (j.contains("postWrapMode")) curve.postWrapMode = wrapFromJson(j["postWrapMode"]);
    }
}

}  // namespace engine
