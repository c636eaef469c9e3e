// What the lobby asks of the features built above it: the lobby chat and friends (social),
// the level list (progression), forgetting the remembered sign-in (account scenes) and
// which maps offer a mode (the map assets). The scene builder fills them; each one left
// empty does nothing (a map filter left empty offers every map).
#pragma once

#include <functional>
#include <string>

#include "core/enums.h"

struct kx_LobbyHooks {
    // The lobby chat: whether the scene has one, and connecting or disconnecting it.
    std::function<bool()> hasLobbyChat;
    std::function<void(bool connect)> setLobbyChat;
    // The friend list, for the add-friend button of the waiting room's rows.
    std::function<bool()> haveFriendsSlots;
    std::function<bool(const std::string& nickname)> haveThisPlayerAsFriend;
    std::function<void(const std::string& nickname)> addFriend;
    // The level list of the level add-on, scrolled to the player's level.
    std::function<void()> showLevelList;
    // Deletes the remembered credentials of the sign-in screen.
    std::function<void()> forgetCredentials;
    // Whether the map (by its scene name) offers the mode.
    std::function<bool(const std::string& sceneName, GameMode mode)> mapHasMode;
};
