// The game-wide shortcut to the player's live settings profile.
#pragma once

namespace Korvo::Runtime::Settings {
class kx_RuntimeSettingsProfile;
}

namespace kx_Korvo {
// The live profile of the game data (kx_GameData::RuntimeSettings), none without one.
Korvo::Runtime::Settings::kx_RuntimeSettingsProfile* Settings();
}  // namespace kx_Korvo
