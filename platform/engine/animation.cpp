// Clip playback over time: wrap modes, weights of cross-fades, and the world's stepping.
#include "platform/engine/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/system.h"
#include "platform/engine/world.h"

namespace engine {

namespace {
// Steps every enabled clip player of a world before Update.
class AnimationSystem final : public System {
  public:
    // The world is given a raw pointer to this system, so the destructor has to take it back out.
    explicit AnimationSystem(World& w) : world_(w) { w.addSystem(this); }
    ~AnimationSystem() override { world_.removeSystem(this); }
    void add(Animation& a) { players_.emplace_back(&a); }
    void beforeUpdate() override {
        // A handle to a destroyed player reads as null and is skipped. A disabled player is
        // skipped too but stays listed, so it carries on once enabled again.
        for (std::size_t i = 0; i < players_.size(); ++i)
            if (Animation* a = players_[i].get(); a && a->isActiveAndEnabled())
                a->advance(world_.time().deltaTime);
        std::erase_if(players_, [](const Handle<Animation>& h) { return !h; });
    }

  private:
    World& world_;
    std::vector<Handle<Animation>> players_;
};
}  // namespace

void Animation::AddClip(std::string name, float length, WrapMode mode) {
    // Adding a known name changes its length and mode only; time, speed, weight and playing state
    // stay. Names therefore stay unique.
    if (AnimationState* s = state(name)) {
        s->length = std::max(0.0f, length);
        s->wrapMode = mode;
        return;
    }
    AnimationState s;
    s.name = std::move(name);
    s.length = std::max(0.0f, length);
    s.wrapMode = mode;
    // Growing the vector can move the states, so pointers obtained from state() earlier must not
    // be kept across AddClip().
    states_.push_back(std::move(s));
}

AnimationState* Animation::state(std::string_view name) {
    for (auto& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

const AnimationState* Animation::state(std::string_view name) const {
    for (const auto& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

WrapMode Animation::modeOf(const AnimationState& s) const {
    // The result can still be Default when the component's mode is too; advance() then treats it
    // like Once.
    return s.wrapMode != WrapMode::Default ? s.wrapMode : wrapMode;
}

// Speed, length and wrap mode survive a stop. The zero weight makes a later CrossFade() start from
// silence, and the zero time makes it start at the beginning.
void Animation::stopState(AnimationState& s) {
    s.enabled = false;
    s.weight = 0.0f;
    s.time = 0.0f;
    s.fading = false;
}

bool Animation::Play() { return clip.empty() ? false : Play(clip); }

bool Animation::Play(std::string_view name) {
    AnimationState* target = state(name);
    if (!target) {
        Log::Warning("Animation on '" + gameObject().name() + "': clip '" + std::string(name) +
                     "' could not be found");
        return false;
    }
    // The target is left out so that it keeps its time; the others are rewound as well as
    // silenced.
    for (auto& s : states_)
        if (&s != target) stopState(s);
    target->enabled = true;
    target->weight = 1.0f;
    target->fading = false;
    return true;
}

void Animation::CrossFade(std::string_view name, float fadeLength) {
    AnimationState* target = state(name);
    if (!target) {
        Log::Warning("Animation on '" + gameObject().name() + "': clip '" + std::string(name) +
                     "' could not be found");
        return;
    }
    // Written as a negation so that NaN is caught along with zero and negative lengths. advance()
    // divides by fadeLength.
    if (!(fadeLength > 0.0f)) {
        Play(name);
        return;
    }
    for (auto& s : states_) {
        if (!s.enabled && &s != target) continue;
        // Starts from the current weight so an interrupted fade does not jump: a clip at 0.4 on
        // its way out returns from 0.4 to 1.
        s.fadeFrom = s.weight;
        s.fadeTo = &s == target ? 1.0f : 0.0f;
        s.fadeLength = fadeLength;
        s.fadeElapsed = 0.0f;
        // A target already at full weight has nothing to fade and just plays on.
        s.fading = s.fadeFrom != s.fadeTo;
    }
    target->enabled = true;
}

void Animation::Stop() {
    for (auto& s : states_) stopState(s);
}

void Animation::Stop(std::string_view name) {
    if (AnimationState* s = state(name)) stopState(*s);
}

void Animation::Rewind() {
    for (auto& s : states_) s.time = 0.0f;
}

void Animation::Rewind(std::string_view name) {
    if (AnimationState* s = state(name)) s->time = 0.0f;
}

bool Animation::IsPlaying(std::string_view name) const {
    const AnimationState* s = state(name);
    return s && s->enabled;
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(),
                       [](const AnimationState& s) { return s.enabled; });
}

void Animation::advance(float dt) {
    for (auto& s : states_) {
        if (!s.enabled) continue;
        if (s.fading) {
            s.fadeElapsed += dt;
            // With a fadeLength of 0.3 and 0.15 elapsed, t is 0.5, so a clip fading from 1 to 0
            // has weight 0.5. The cap keeps a long frame from overshooting.
            const float t = std::min(1.0f, s.fadeElapsed / s.fadeLength);
            s.weight = s.fadeFrom + (s.fadeTo - s.fadeFrom) * t;
            if (t >= 1.0f) {
                s.fading = false;
                // The exact comparison works because CrossFade() assigns a literal 0 or 1. A clip
                // that has faded out is stopped and rewound.
                if (s.fadeTo == 0.0f) {
                    stopState(s);
                    continue;
                }
            }
        }
        // Speed scales the clip's time only; the fade above runs on unscaled dt.
        s.time += dt * s.speed;
        const WrapMode mode = modeOf(s);
        // A clip without length has no end to reach, so Once and Default stop on their first
        // advance while the other modes stay enabled.
        if (s.length <= 0.0f) {
            if (mode != WrapMode::Loop && mode != WrapMode::PingPong &&
                mode != WrapMode::ClampForever)
                stopState(s);
            continue;
        }
        switch (mode) {
            case WrapMode::Loop:
            case WrapMode::PingPong:  // the record keeps running time; the pose would bounce
                break;
            case WrapMode::ClampForever:
                // The clip holds its end and stays enabled, so IsPlaying() remains true until it
                // is stopped or faded out.
                s.time = std::min(s.time, s.length);
                break;
            default:  // Default and Once: a clip played once stops at its end, rewound
                // At length 1, a step from 0.98 by 0.05 reaches 1.03, so the clip stops with time
                // 0, not 1.
                if (s.time >= s.length) stopState(s);
                break;
        }
    }
}

void Animation::OnEnable() {
    // The system does not check for duplicates, so a second registration would advance the clips
    // twice a frame.
    if (!registered_) {
        registered_ = true;
        world().service<AnimationSystem>().add(*this);
    }
    // Checking state(clip) first avoids the warning Play() logs for a missing clip.
    if (playAutomatically && !clip.empty() && state(clip)) Play(clip);
}

}  // namespace engine
