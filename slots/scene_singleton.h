// The static `instance` of the machine's behaviours and dialogs: the cached object of the
// current world, else the first live one in the loaded scenes, else none.
#pragma once

#include "platform/engine/handle.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace Korvo::Slots {

template <class T>
class SceneSingleton {
  public:
    static T* instance() {
        engine::Handle<T>& cached = *cache();
        if (T* live = cached.get(); live && !live->isDestroying()) return live;
        cached = engine::Handle<T>(engine::FindObjectOfType<T>());
        return cached.get();
    }

  protected:
    // Called from Awake so the first instance wins even before anyone asks.
    static void claim(T& self) {
        engine::Handle<T>& cached = *cache();
        if (!cached.get()) cached = engine::Handle<T>(&self);
    }

  private:
    static engine::WorldLocal<engine::Handle<T>>& cache() {
        static engine::WorldLocal<engine::Handle<T>> slot;  // one per world, not game state
        return slot;
    }
};

}  // namespace Korvo::Slots
