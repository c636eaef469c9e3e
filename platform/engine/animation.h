// The clip player of older content: named clips played directly, cross-faded, played
// once or looped, rewound, at a speed. Records only; lengths come from data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/curve.h"

namespace engine {

struct AnimationState {
    std::string name;
    float length = 1.0f;  // seconds at speed 1
    float speed = 1.0f;
    float time = 0.0f;  // seconds into the clip
    float weight = 0.0f;
    bool enabled = false;                   // playing
    WrapMode wrapMode = WrapMode::Default;  // Default: the component's wrapMode
    float normalizedTime() const { return length > 0.0f ? time / length : 0.0f; }
    void setNormalizedTime(float t) { time = t * length; }

  private:
    friend class Animation;
    float fadeFrom = 0.0f, fadeTo = 0.0f, fadeLength = 0.0f, fadeElapsed = 0.0f;
    bool fading = false;
};

class Animation : public Behaviour {
  public:
    std::string clip;  // played on enable when playAutomatically
    bool playAutomatically = true;
    WrapMode wrapMode = WrapMode::Default;  // Default and Once stop at the end

    void AddClip(std::string name, float length, WrapMode mode = WrapMode::Default);
    AnimationState* operator[](std::string_view name) { return state(name); }
    AnimationState* state(std::string_view name);
    const AnimationState* state(std::string_view name) const;
    int GetClipCount() const { return static_cast<int>(states_.size()); }

    // Plays the clip alone, at full weight; a clip already playing keeps its time.
    // A missing clip logs a warning and returns false.
    bool Play();
    bool Play(std::string_view name);
    // Fades the clip in and every other clip out over fadeLength seconds.
    void CrossFade(std::string_view name, float fadeLength = 0.3f);
    void Stop();
    void Stop(std::string_view name);
    void Rewind();
    void Rewind(std::string_view name);
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;

    // The world calls this once per frame with the frame's game time.
    void advance(float deltaTime);

    void OnEnable() override;

  private:
    WrapMode modeOf(const AnimationState& s) const;
    void stopState(AnimationState& s);

    std::vector<AnimationState> states_;
    bool registered_ = false;
};

}  // namespace engine
