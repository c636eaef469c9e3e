// The scene-singleton look-up every match manager uses for its Instance: the cached object
// of this world, else the first live one found in the loaded scenes (it may be none).
#pragma once

#include "platform/engine/handle.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace match {

template <class T>
T* SceneInstance(const engine::WorldLocal<engine::Handle<T>>& slot) {
    if (!engine::World::current()) return nullptr;
    if (T* cached = slot->get(); cached && !cached->isDestroying()) return cached;
    T* found = engine::FindObjectOfType<T>();
    *slot = found;
    return found;
}

// Claims the slot for `self` on creation unless another live one holds it.
template <class T>
void ClaimSceneInstance(const engine::WorldLocal<engine::Handle<T>>& slot, T* self) {
    if (!slot->get()) *slot = self;
}

// Frees the slot when `self` goes.
template <class T>
void ReleaseSceneInstance(const engine::WorldLocal<engine::Handle<T>>& slot, T* self) {
    if (slot->get() == self) slot->reset();
}

}  // namespace match
