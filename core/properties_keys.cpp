// Stored-preference keys that depend on the application or on what is already stored.
#include "core/properties_keys.h"

#include "platform/engine/format.h"
#include "platform/engine/prefs.h"
#include "platform/engine/world.h"

namespace {
// Builds preference keys from fixed formats, the application's names and stored values, and keeps
// bools as ints. The application's options come from the current world on each call; without one
// both names are empty, so keys built then differ from those built later.
const engine::WorldOptions* application() {
    engine::World* w = engine::World::current();
    return w ? &w->options() : nullptr;
}
std::string productName() { return application() ? application()->productName : std::string(); }
std::string companyName() { return application() ? application()->companyName : std::string(); }
}  // namespace

std::string PropertiesKeys::UserCoins() {
    // The key contains the player name stored at the time of the call, so a changed name leads to
    // a different coin entry.
    return engine::Format(UserCoinsFormat, engine::PlayerPrefs::GetString(PlayerName));
}

std::string PropertiesKeys::PlayerClassKey() {
    return engine::Format(PlayerClassFormat, productName());
}

std::string PropertiesKeys::ClassLoadoutKey(std::string_view loadout) {
    return engine::Format(ClassLoadoutFormat, loadout);
}

std::string PropertiesKeys::OperatorsTeamKey(std::string_view teamName) {
    return std::string(OperatorsKey) + std::string(teamName);
}

std::string PropertiesKeys::SettingKey(std::string_view settingName) {
    return productName() + std::string(SettingKeyInfix) + std::string(settingName);
}

std::string PropertiesKeys::GetUniqueKey(std::string_view key) {
    // Company A, product B and key k give A.B.k.
    return engine::Format("{0}.{1}.{2}", companyName(), productName(), key);
}

bool PropertiesKeys::GetBoolPrefs(std::string_view key, bool defaultValue) {
    // Only a stored 1 reads as true; a stored 2 is false even when the default is true.
    return engine::PlayerPrefs::GetInt(key, defaultValue ? 1 : 0) == 1;
}

void PropertiesKeys::SetBoolPrefs(std::string_view key, bool value) {
    engine::PlayerPrefs::SetInt(key, value ? 1 : 0);
}
