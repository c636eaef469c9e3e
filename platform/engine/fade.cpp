// Running fades per world.
#include "platform/engine/fade.h"

#include <algorithm>

#include "platform/engine/system.h"
#include "platform/engine/world.h"

namespace engine {

// Moves running fades forward once per update and reports their progress through callbacks.
// Stepper is registered with the world as a system and hands both the scaled and the unscaled
// frame time to step(). Cancelling only marks a fade, and step() erases the marked ones after its
// loop, so callbacks can start or cancel fades without shifting the entries being walked.
class Fades::Stepper final : public System {
  public:
    explicit Stepper(Fades& f, World& w) : fades_(f), world_(w) {}
    void beforeUpdate() override {
        const TimeState& t = world_.time();
        fades_.step(t.deltaTime, t.unscaledDeltaTime);
    }

  private:
    Fades& fades_;
    World& world_;
};

Fades::Fades(World& world) : world_(world), stepper_(std::make_unique<Stepper>(*this, world)) {
    world.addSystem(stepper_.get());
}

// The world must drop its pointer before stepper_ is destroyed with the other members.
Fades::~Fades() { world_.removeSystem(stepper_.get()); }

Fades& Fades::of(World& world) { return world.service<Fades>(); }

FadeId Fades::start(Object* owner, std::string_view channel, float seconds, bool ignoreTimeScale,
                    std::function<void(float)> apply, std::function<void()> done) {
    // Runs before the zero-duration case, so an instant fade also stops the one it replaces. Fades
    // without an owner never replace each other.
    if (owner) cancel(owner, channel);
    const FadeId id = ++lastId_;
    // Written as a negation so that NaN is caught along with zero and negative durations. Both
    // callbacks run inside this call, and the returned id is never running.
    if (!(seconds > 0.0f)) {
        if (apply) apply(1.0f);
        if (done) done();
        return id;
    }
    // The handle tells whether the owner is still alive; the raw pointer beside it serves only for
    // comparison.
    fades_.push_back(Fade{id, Handle<Object>(owner), owner, owner != nullptr, std::string(channel),
                          seconds, 0.0f, ignoreTimeScale, std::move(apply), std::move(done)});
    return id;
}

FadeId Fades::color(Object* owner, std::string_view channel, Color from, Color to, float seconds,
                    bool ignoreTimeScale, std::function<void(Color)> set) {
    return start(owner, channel, seconds, ignoreTimeScale,
                 [from, to, set = std::move(set)](float t) { set(Color::Lerp(from, to, t)); });
}

FadeId Fades::value(Object* owner, std::string_view channel, float from, float to, float seconds,
                    bool ignoreTimeScale, std::function<void(float)> set) {
    return start(owner, channel, seconds, ignoreTimeScale,
                 [from, to, set = std::move(set)](float t) { set(from + (to - from) * t); });
}

void Fades::cancel(FadeId id) {
    for (Fade& f : fades_)
        if (f.id == id) f.cancelled = true;
}

void Fades::cancel(const Object* owner, std::string_view channel) {
    for (Fade& f : fades_)
        if (f.owned && f.ownerKey == owner && f.channel == channel) f.cancelled = true;
}

bool Fades::running(FadeId id) const {
    return std::any_of(fades_.begin(), fades_.end(),
                       [id](const Fade& f) { return f.id == id && !f.cancelled; });
}

bool Fades::running(const Object* owner, std::string_view channel) const {
    return std::any_of(fades_.begin(), fades_.end(), [&](const Fade& f) {
        // Testing the handle makes a fade with a destroyed owner read as stopped even before
        // step() has marked it.
        return !f.cancelled && f.owned && f.ownerKey == owner && f.channel == channel && f.owner;
    });
}

std::size_t Fades::count() const {
    return static_cast<std::size_t>(
        std::count_if(fades_.begin(), fades_.end(), [](const Fade& f) { return !f.cancelled; }));
}

void Fades::step(float deltaTime, float unscaledDeltaTime) {
    // Index loop: an apply or done call may start or cancel fades.
    for (std::size_t i = 0; i < fades_.size(); ++i) {
        if (fades_[i].cancelled) continue;
        if (fades_[i].owned && !fades_[i].owner) {
            fades_[i].cancelled = true;
            continue;
        }
        Fade& f = fades_[i];
        f.elapsed += f.unscaled ? unscaledDeltaTime : deltaTime;
        // The last step is cut to exactly 1: a 0.3 second fade with 0.2 second frames reports
        // about 0.67, then 1.
        const float t = std::min(1.0f, f.elapsed / f.seconds);
        const bool finished = t >= 1.0f;
        if (finished) f.cancelled = true;  // before the calls, so a restart from done() stands
        // The callbacks are copied because starting a fade inside one can reallocate the vector,
        // leaving f and its functions dangling. f must not be used after the first call.
        auto apply = f.apply;
        auto done = finished ? f.done : std::function<void()>{};
        if (apply) apply(t);
        if (done) done();
    }
    // Erasing waits until no callback is running and no index is in use.
    std::erase_if(fades_, [](const Fade& f) { return f.cancelled; });
}

}  // namespace engine
