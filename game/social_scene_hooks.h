// The social features' part of the scenes: the friend panel, the lobby chat and the waiting
// room's chat in the main menu, the in-match chat on every map scene's HUD, and the clans'
// part of the sign-in. Installed once at start-up, like the other features' hooks.
#pragma once

#include <string>
#include <vector>

#include "game/main_menu_scene.h"
#include "game/map_scene_builder.h"

namespace game {

inline constexpr std::string_view kFriendRowPrefab = "FriendRow";

// The lobby chat's channels, one tab each, subscribed on connecting.
const std::vector<std::string>& LobbyChatChannels();

// Fills the main menu's friends and lobby chat hooks, adds the in-match chat to the maps'
// built hook and the clans' fetch to the sign-in. Installing twice adds nothing more.
void InstallSocialHooks(MainMenuHooks& menu = DefaultMainMenuHooks(),
                        MapBuildHooks& maps = DefaultMapHooks());

// The pieces on their own, for scenes a test builds itself.
void AddFriendPanel(MainMenuParts& parts);
void AddLobbyChat(MainMenuParts& parts);
void AddMatchChat(engine::World& world);

}  // namespace game
