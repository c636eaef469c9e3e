// Records of visual effects: particle systems (play, stop, emit counts), trails and
// lines. They draw nothing; tests and korvo-sim read what the game asked of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/world.h"

namespace engine {

enum class ParticleSystemStopBehavior : std::uint8_t { StopEmittingAndClear, StopEmitting };

class ParticleSystem : public Component {
  public:
    struct MainModule {
        float duration = 5.0f;
        bool loop = true;
        bool playOnAwake = true;
        float startLifetime = 5.0f;
        float startSpeed = 5.0f;
        float startSize = 1.0f;
        Color startColor = Color::white();
        int maxParticles = 1000;
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10.0f;  // what the weapon animation switches between a rate and 0
    };
    MainModule main;
    EmissionModule emission;

    void Play(bool withChildren = true) {
        each(withChildren, [](ParticleSystem& p) {
            p.touched_ = true;
            if (!p.playing_ || p.paused_ || !p.emittingNow()) p.startedAt_ = p.now();
            p.playing_ = true;
            p.paused_ = false;
            ++p.playCount_;
        });
    }
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior how = ParticleSystemStopBehavior::StopEmitting) {
        each(withChildren, [how](ParticleSystem& p) {
            p.touched_ = true;
            p.playing_ = false;
            p.paused_ = false;
            ++p.stopCount_;
            if (how == ParticleSystemStopBehavior::StopEmittingAndClear) p.alive_ = 0;
        });
    }
    void Pause(bool withChildren = true) {
        each(withChildren, [](ParticleSystem& p) {
            if (p.isPlaying()) p.paused_ = true;
        });
    }
    void Clear(bool withChildren = true) {
        each(withChildren, [](ParticleSystem& p) {
            p.alive_ = 0;
            ++p.clearCount_;
        });
    }
    // Emits at once, whether playing or not.
    void Emit(int count) {
        if (count <= 0) return;
        emitted_ += count;
        alive_ = std::min(alive_ + count, main.maxParticles);
    }

    // Playing until its duration ends (never when looping), as it would on screen; a
    // system that plays on awake counts as playing from its creation.
    bool isPlaying() const {
        return !paused_ && (touched_ ? playing_ && emittingNow() : main.playOnAwake);
    }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !isPlaying() && !paused_; }
    bool isEmitting() const {
        return isPlaying() && emission.enabled && emission.rateOverTime > 0.0f;
    }
    int playCount() const { return playCount_; }
    int stopCount() const { return stopCount_; }
    int clearCount() const { return clearCount_; }
    int emitCount() const { return emitted_; }    // particles asked for through Emit
    int particleCount() const { return alive_; }  // emitted and not cleared (no lifetimes here)

  private:
    double now() const { return world().time().time; }
    bool emittingNow() const { return main.loop || now() - startedAt_ < main.duration; }
    // This system and, with children, every system below it, walked in place: a muzzle
    // flash plays with every shot and must not gather a list to do so.
    template <class F>
    void each(bool withChildren, F f) {
        if (!withChildren) {
            f(*this);
            return;
        }
        eachBelow(gameObject(), f);
    }
    template <class F>
    static void eachBelow(GameObject& go, F& f) {
        for (const auto& c : go.components())
            if (auto* p = dynamic_cast<ParticleSystem*>(c.get()); p && !c->isDestroying()) f(*p);
        for (Transform* child : go.transform().children()) eachBelow(child->gameObject(), f);
    }

    bool touched_ = false;
    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0.0;
    int playCount_ = 0, stopCount_ = 0, clearCount_ = 0, emitted_ = 0, alive_ = 0;
};

class TrailRenderer : public Component {
  public:
    bool enabled = true;
    bool emitting = true;
    float time = 5.0f;  // seconds a point of the trail lasts
    float startWidth = 1.0f, endWidth = 1.0f;
    void Clear() { ++clearCount_; }
    int clearCount() const { return clearCount_; }

  private:
    int clearCount_ = 0;
};

class LineRenderer : public Component {
  public:
    bool enabled = true;
    bool useWorldSpace = true;
    float startWidth = 1.0f, endWidth = 1.0f;
    int positionCount() const { return static_cast<int>(positions_.size()); }
    void setPositionCount(int n) { positions_.resize(static_cast<std::size_t>(std::max(0, n))); }
    void SetPosition(int index, Vector3 p) {
        if (index >= 0 && index < positionCount()) positions_[static_cast<std::size_t>(index)] = p;
    }
    Vector3 GetPosition(int index) const {
        return index >= 0 && index < positionCount() ? positions_[static_cast<std::size_t>(index)]
                                                     : Vector3{};
    }
    void SetPositions(std::vector<Vector3> points) { positions_ = std::move(points); }

  private:
    std::vector<Vector3> positions_ = std::vector<Vector3>(2);
};

}  // namespace engine
