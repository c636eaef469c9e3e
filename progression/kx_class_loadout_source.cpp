// The gun manager's loadout source and the class drop-down.
#include "progression/kx_class_loadout_source.h"

#include "core/kx_event_handler.h"
#include "core/properties_keys.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "progression/kx_class_manager.h"

// Passes the class manager's four weapon ids to the gun manager, and lets the drop-down change the
// current class by writing the preference, telling the manager and then raising the class change
// event.
bool kx_ClassLoadoutSource::SelectedLoadout(std::array<int, 4>& ids) const {
    kx_ClassManager* classes = kx_ClassManager::Instance();
    return classes && classes->SetUpClasses(ids);
}

void kx_LoadoutDropdown::Awake() {
    kx_Behaviour::Awake();
    options.clear();
    for (int c = 0; c < 4; ++c) options.emplace_back(enumName(static_cast<PlayerClass>(c)));
    const int stored = engine::PlayerPrefs::GetInt(PropertiesKeys::PlayerClassKey(), 0);
    // A stored number outside 0 to 3 selects entry 0, so value is a valid index into the four
    // options.
    value = stored >= 0 && stored < 4 ? stored : 0;
}

void kx_LoadoutDropdown::OnChange(int newValue) {
    if (newValue < 0 || newValue >= 4) {
        engine::Log::Warning("There is no class " + std::to_string(newValue) + ".");
        return;
    }
    value = newValue;
    const PlayerClass c = static_cast<PlayerClass>(newValue);
    // Written here as well so that the choice is stored even when there is no class manager.
    engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), newValue);
    if (kx_ClassManager* classes = kx_ClassManager::Instance()) classes->CurrentPlayerClass(c);
    kx_EventHandler::DispatchPlayerClassChange(c);
}
