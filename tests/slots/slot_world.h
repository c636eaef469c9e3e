// A test world for the machine's scenes: memory-stored preferences, the scenes registered
// for this world only, and helpers to reach the behaviours.
#pragma once

#include <memory>

#include "platform/engine/prefs.h"
#include "platform/engine/prefs_store.h"
#include "platform/engine/world.h"
#include "slots/slot_machine_def.h"

namespace slots_test {

struct SlotWorld {
    explicit SlotWorld(const char* name = "slots-scene");
    // Builds the machine scene around `machine` and runs its first frame.
    void openMachine(const Korvo::Slots::SlotMachineDef& machine);

    engine::World world;
    engine::World::Scope scope;
    engine::MemoryPrefsStore* prefs;  // owned by the world
};

}  // namespace slots_test
