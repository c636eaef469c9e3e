// The settings shortcut over the game data.
#include "core/kx_korvo_settings.h"

#include "core/kx_game_data.h"

Korvo::Runtime::Settings::kx_RuntimeSettingsProfile* kx_Korvo::Settings() {
    kx_GameData* data = kx_GameData::Instance();
    return data ? data->RuntimeSettings() : nullptr;
}
