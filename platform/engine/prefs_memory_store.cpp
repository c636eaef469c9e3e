// Preferences kept in memory only, for tests and throwaway worlds.
#include "platform/engine/prefs_store.h"

namespace engine {

void MemoryPrefsStore::commit(const Entries&) {
    if (failWrites_) throw StorageError("writes are switched off for this test store");
}

void MemoryPrefsStore::load(Entries&) {}

}  // namespace engine
