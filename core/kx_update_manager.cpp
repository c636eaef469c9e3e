// Dispatch of the game's per-frame operations. Every loop re-reads the live list and
// count at each step and never adjusts its index, so a removal during a pass skips the
// entry behind the removed one for that pass and no entry is called twice.
#include "core/kx_update_manager.h"

#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace Korvo::Internal {

namespace {
// Calls registered behaviours from a single engine component instead of giving each its own engine
// hook. The static entry points find the current world's manager and pass the behaviour on; its
// dispatch mask then decides which of the four lists it joins. The engine hooks walk those lists
// and call the matching operation on entries that pass the callable test. Each list has a separate
// count, and a pass stops at whichever of count and list length is smaller, so additions and
// removals must change both.
engine::WorldLocal<engine::Handle<kx_UpdateManager>> s_instance;

// Tested right before each call, so a behaviour that is disabled or starts being destroyed earlier
// in a pass is passed over. It stays listed and is called again once enabled.
bool callable(const engine::Handle<kx_Behaviour>& h) {
    kx_Behaviour* b = h.get();
    return b && b->isEnabled() && !b->isDestroying();
}
}  // namespace

kx_UpdateManager* kx_UpdateManager::instance() {
    engine::Handle<kx_UpdateManager>& cached = *s_instance;
    // Emptiness is tested first because the second test goes through the handle. A manager being
    // destroyed is dropped too, and the search may still find none.
    if (!cached || cached->isDestroying()) cached = engine::FindObjectOfType<kx_UpdateManager>();
    return cached.get();
}

void kx_UpdateManager::AddItem(kx_Behaviour* behaviour) {
    // Without a manager the request is dropped, not queued for one that appears later.
    if (kx_UpdateManager* m = instance()) m->AddItemToArray(behaviour);
}

void kx_UpdateManager::RemoveSpecificItem(kx_Behaviour* behaviour) {
    if (kx_UpdateManager* m = instance()) m->RemoveSpecificItemFromArray(behaviour);
}

void kx_UpdateManager::RemoveSpecificItemAndDestroyIt(kx_Behaviour* behaviour) {
    if (!behaviour) return;
    // Leaves the lists before destruction is requested, and what is destroyed is the whole game
    // object, not just this component.
    RemoveSpecificItem(behaviour);
    engine::Destroy(behaviour->gameObject());
}

// The arrays grow and shrink in place, keeping their capacity: pooled objects (bullets)
// join and leave the lists many times a second, and a fresh copy each time would allocate.
// The passes index the live arrays, so changes during a pass read as before.
void kx_UpdateManager::AddItemToArray(kx_Behaviour* behaviour) {
    // Several bits may be set, and the behaviour joins a list for each. The pointer must not be
    // null, and no list is checked for an earlier entry, so a caller adds a behaviour once.
    const std::uint8_t mask = behaviour->dispatchMask();
    if (mask & kx_DispatchUpdate) {
        // Length before the append, which is also the new entry's index: with 3 entries, size
        // becomes 3. When several lists are joined, the last one's value remains.
        size = static_cast<int>(regularArray.size());
        regularArray.emplace_back(behaviour);
        ++regularUpdateArrayCount;
    }
    if (mask & kx_DispatchFixedUpdate) {
        size = static_cast<int>(fixedArray.size());
        fixedArray.emplace_back(behaviour);
        ++fixedUpdateArrayCount;
    }
    if (mask & kx_DispatchSlowUpdate) {
        size = static_cast<int>(slowArray.size());
        slowArray.emplace_back(behaviour);
        ++slowUpdateArrayCount;
    }
    if (mask & kx_DispatchLateUpdate) {
        size = static_cast<int>(lateArray.size());
        lateArray.emplace_back(behaviour);
        ++lateUpdateArrayCount;
    }
}

namespace {
void removeInPlace(std::vector<engine::Handle<kx_Behaviour>>& array, const kx_Behaviour* b) {
    // Keeps the order of the remaining entries, and so the order of calls.
    std::erase_if(array, [b](const engine::Handle<kx_Behaviour>& h) { return h.get() == b; });
}
}  // namespace

void kx_UpdateManager::RemoveSpecificItemFromArray(kx_Behaviour* behaviour) {
    // Searches all the lists instead of reading the mask, so removal does not depend on the mask
    // still being what it was on adding. The test also keeps a count from dropping when nothing
    // was listed.
    if (CheckIfArrayContainsItem(regularArray, behaviour)) {
        removeInPlace(regularArray, behaviour);
        --regularUpdateArrayCount;
    }
    if (CheckIfArrayContainsItem(fixedArray, behaviour)) {
        removeInPlace(fixedArray, behaviour);
        --fixedUpdateArrayCount;
    }
    if (CheckIfArrayContainsItem(slowArray, behaviour)) {
        removeInPlace(slowArray, behaviour);
        --slowUpdateArrayCount;
    }
    if (CheckIfArrayContainsItem(lateArray, behaviour)) {
        removeInPlace(lateArray, behaviour);
        --lateUpdateArrayCount;
    }
}

bool kx_UpdateManager::CheckIfArrayContainsItem(
    const std::vector<engine::Handle<kx_Behaviour>>& array, const kx_Behaviour* behaviour) {
    for (const auto& h : array)
        if (h.get() == behaviour) return true;
    return false;
}

std::vector<engine::Handle<kx_Behaviour>> kx_UpdateManager::ExtendAndAddItemToArray(
    const std::vector<engine::Handle<kx_Behaviour>>& array, kx_Behaviour* behaviour) {
    // Returns a grown copy and leaves the given list and the counts alone; only size is changed.
    size = static_cast<int>(array.size());
    std::vector<engine::Handle<kx_Behaviour>> grown;
    grown.reserve(array.size() + 1);
    grown.insert(grown.end(), array.begin(), array.end());
    grown.emplace_back(behaviour);
    return grown;
}

std::vector<engine::Handle<kx_Behaviour>> kx_UpdateManager::ShrinkAndRemoveItemToArray(
    const std::vector<engine::Handle<kx_Behaviour>>& array, const kx_Behaviour* behaviour) {
    std::vector<engine::Handle<kx_Behaviour>> shrunk;
    // The empty case needs its own branch: 0 - 1 in an unsigned size wraps to a huge number, which
    // reserve would reject by throwing.
    shrunk.reserve(array.empty() ? 0 : array.size() - 1);
    for (const auto& h : array)
        if (h.get() != behaviour) shrunk.push_back(h);
    return shrunk;
}

// Passes do nothing until this is set, but behaviours can already be added and keep their place.
void kx_UpdateManager::Start() { Initializate = true; }

void kx_UpdateManager::Update() {
    if (!Initializate) return;
    const float now = engine::Time::time();
    // Slow calls come before the regular ones of the same frame. With a period of 0.5 and the last
    // call at 10.0, a frame at 10.4 waits and one at 10.6 runs; the next is then due from 11.1, as
    // lateness is not made up.
    if (slowUpdateArrayCount != 0 && now - lastSlowCall >= SlowUpdateTime) {
        lastSlowCall = now;
        for (int i = 0; i < slowUpdateArrayCount && i < static_cast<int>(slowArray.size()); ++i)
            if (callable(slowArray[static_cast<std::size_t>(i)]))
                slowArray[static_cast<std::size_t>(i)]->OnSlowUpdate();
    }
    // Holds no reference across a call, since a callback may add entries and make the vector
    // reallocate. An entry appended during the pass is reached in that same pass.
    for (int i = 0; i < regularUpdateArrayCount && i < static_cast<int>(regularArray.size()); ++i)
        if (callable(regularArray[static_cast<std::size_t>(i)]))
            regularArray[static_cast<std::size_t>(i)]->OnUpdate();
}

void kx_UpdateManager::FixedUpdate() {
    if (!Initializate || fixedUpdateArrayCount <= 0) return;
    for (int i = 0; i < fixedUpdateArrayCount && i < static_cast<int>(fixedArray.size()); ++i)
        if (callable(fixedArray[static_cast<std::size_t>(i)]))
            fixedArray[static_cast<std::size_t>(i)]->OnFixedUpdate();
}

void kx_UpdateManager::LateUpdate() {
    if (!Initializate || lateUpdateArrayCount <= 0) return;
    for (int i = 0; i < lateUpdateArrayCount && i < static_cast<int>(lateArray.size()); ++i)
        if (callable(lateArray[static_cast<std::size_t>(i)]))
            lateArray[static_cast<std::size_t>(i)]->OnLateUpdate();
}

void kx_UpdateManager::OnDestroy() {
    // Counts stay as they were; the loops also check the (now empty) arrays.
    regularArray.clear();
    fixedArray.clear();
    lateArray.clear();
    slowArray.clear();
}

}  // namespace Korvo::Internal
