// Stored preferences as game code calls them: PlayerPrefs::SetInt("key", 5) acts on the
// current world's store (a file in its data folder unless a test swaps in another).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/prefs_store.h"

namespace engine {

class World;

class PlayerPrefs {
  public:
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static bool HasKey(std::string_view key);
    // Raise StorageError ("Could not store preference value") when the value cannot be stored.
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void Save();

    // The world's store: made on first use as a FilePrefsStore in world.dataDir().
    static PrefsStore& store(World& world);
    // Replaces the world's store (a MemoryPrefsStore in tests, for instance).
    static void setStore(World& world, std::unique_ptr<PrefsStore> store);
};

}  // namespace engine
