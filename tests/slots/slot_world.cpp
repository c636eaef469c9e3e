// The scene-test world.
#include "tests/slots/slot_world.h"

#include "platform/engine/scene.h"
#include "slots/slot_scenes.h"

namespace slots_test {

// Builds a world with preferences held in memory and the slot scenes registered; openMachine()
// then builds one machine's scene there and steps it once.
SlotWorld::SlotWorld(const char* name) : world(engine::WorldOptions::ForTest(name)), scope(world) {
    auto store = std::make_unique<engine::MemoryPrefsStore>();
    // Taken before the move below, which leaves `store` null.
    prefs = store.get();
    engine::PlayerPrefs::setStore(world, std::move(store));
    Korvo::Slots::addSlotScenes(world.scenes());
}

void SlotWorld::openMachine(const Korvo::Slots::SlotMachineDef& machine) {
    Korvo::Slots::buildSlotGameSceneWith(world, &machine);
    world.step();
}

}  // namespace slots_test
