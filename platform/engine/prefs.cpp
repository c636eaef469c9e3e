// The PlayerPrefs statics: each world owns one store, kept as a world service.
#include "platform/engine/prefs.h"

#include <cassert>

#include "platform/engine/world.h"

namespace engine {

namespace {

// Routes the static preference calls to the store of whichever world is current. Each call looks
// the world up afresh, fetches its PrefsService and forwards to the store held there, so worlds do
// not share values through these statics. The service owns its store, which starts as a file store
// in the world's data folder and can be swapped.
struct PrefsService {
    explicit PrefsService(World& world)
        : store(std::make_unique<FilePrefsStore>(world.dataDir())) {}
    std::unique_ptr<PrefsStore> store;
};

// A world must be current; the assert checks this only in builds without NDEBUG.
PrefsStore& currentStore() {
    World* w = World::current();
    assert(w && "PlayerPrefs needs a current world: step it or enter it with World::Scope");
    return PlayerPrefs::store(*w);
}

}  // namespace

PrefsStore& PlayerPrefs::store(World& world) { return *world.service<PrefsService>().store; }

// Destroys the previous store, so references from store() go stale. The new store must not be
// null, because store() dereferences it.
void PlayerPrefs::setStore(World& world, std::unique_ptr<PrefsStore> store) {
    world.service<PrefsService>().store = std::move(store);
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    return currentStore().getInt(key, defaultValue);
}
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    return currentStore().getFloat(key, defaultValue);
}
std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return currentStore().getString(key, defaultValue);
}
bool PlayerPrefs::HasKey(std::string_view key) { return currentStore().hasKey(key); }
void PlayerPrefs::SetInt(std::string_view key, int value) { currentStore().setInt(key, value); }
void PlayerPrefs::SetFloat(std::string_view key, float value) {
    currentStore().setFloat(key, value);
}
void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    currentStore().setString(key, value);
}
void PlayerPrefs::DeleteKey(std::string_view key) { currentStore().deleteKey(key); }
void PlayerPrefs::DeleteAll() { currentStore().deleteAll(); }
void PlayerPrefs::Save() { currentStore().save(); }

}  // namespace engine
