// Fades: a value carried from 0 to 1 over a duration, one step per frame, on game time or
// on unscaled time (UI fades keep running while the game is paused).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {

class World;
class System;

using FadeId = std::uint64_t;

class Fades {
  public:
    explicit Fades(World& world);  // a world service, stepped before each frame's Update
    ~Fades();
    Fades(const Fades&) = delete;
    Fades& operator=(const Fades&) = delete;
    static Fades& of(World& world);

    // Calls apply(t) every frame with t rising from 0 to 1 over `seconds` (once with 1 for
    // a zero duration), then done(). A fade for the same owner and channel replaces the
    // running one, as a new colour fade on a widget replaces the old; a fade whose owner
    // is destroyed stops without another call.
    FadeId start(Object* owner, std::string_view channel, float seconds, bool ignoreTimeScale,
                 std::function<void(float)> apply, std::function<void()> done = {});
    // Colour and alpha conveniences over start().
    FadeId color(Object* owner, std::string_view channel, Color from, Color to, float seconds,
                 bool ignoreTimeScale, std::function<void(Color)> set);
    FadeId value(Object* owner, std::string_view channel, float from, float to, float seconds,
                 bool ignoreTimeScale, std::function<void(float)> set);

    void cancel(FadeId id);
    void cancel(const Object* owner, std::string_view channel);
    bool running(FadeId id) const;
    bool running(const Object* owner, std::string_view channel) const;
    std::size_t count() const;

    void step(float deltaTime, float unscaledDeltaTime);

  private:
    class Stepper;
    struct Fade {
        FadeId id;
        Handle<Object> owner;
        const Object* ownerKey;
        bool owned;
        std::string channel;
        float seconds, elapsed = 0.0f;
        bool unscaled;
        std::function<void(float)> apply;
        std::function<void()> done;
        bool cancelled = false;
    };
    World& world_;
    std::unique_ptr<System> stepper_;
    std::vector<Fade> fades_;
    FadeId lastId_ = 0;
};

}  // namespace engine
