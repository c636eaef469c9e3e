// The static `Instance` of a scene manager: the object cached for the current world, else
// the first live one found in the loaded scenes (an inactive window's too), else none. One cache
// per world, so several worlds in one process each find their own.
#pragma once

#include "platform/engine/handle.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

template <class T>
class kx_SceneInstance {
  public:
    static T* Instance() {
        if (!engine::World::current()) return nullptr;
        engine::Handle<T>& cached = *slot();
        if (T* live = cached.get(); live && !live->isDestroying()) return live;
        cached = engine::Handle<T>(engine::FindObjectOfType<T>(true));
        return cached.get();
    }

  protected:
    // From Awake, so the first instance is the one found even before anyone asks.
    static void ClaimInstance(T& self) {
        engine::Handle<T>& cached = *slot();
        if (!cached.get()) cached = engine::Handle<T>(&self);
    }
    static void ReleaseInstance(const T& self) {
        engine::Handle<T>& cached = *slot();
        if (cached.get() == &self) cached.reset();
    }

  private:
    static engine::WorldLocal<engine::Handle<T>>& slot() {
        static engine::WorldLocal<engine::Handle<T>> cache;  // the slot, not the state
        return cache;
    }
};
