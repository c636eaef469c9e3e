// A scene singleton kept at hand by a behaviour on a hot path (a hit, a frame): found once,
// and while there is none (a scene without that HUD piece) looked for again at most once a
// second instead of walking the scene's objects on every call.
#pragma once

#include "platform/engine/handle.h"
#include "platform/engine/time.h"

template <class T>
class SceneLookup {
  public:
    T* get() {
        if (T* known = cached_.get()) return known;
        const double now = engine::Time::timeAsDouble();
        if (now < nextTry_) return nullptr;
        nextTry_ = now + 1.0;
        cached_ = T::Instance();
        return cached_.get();
    }

  private:
    engine::Handle<T> cached_;
    double nextTry_ = -1.0;
};
