// The "MainMenu" scene: the lobby (name entry, region, room list, statistics, creation
// form, password windows, pop-ups, connection-error window, seeking panel, loading screen
// and screen cover) and the waiting room, as widget state that korvo-sim and the window
// client operate. Features built later add their panels through the hooks.
#pragma once

#include <functional>
#include <string_view>

namespace engine {
class GameObject;
class World;
}  // namespace engine

class kx_Lobby;
class kx_LobbyUI;
class kx_WaitingRoom;

namespace game {

inline constexpr std::string_view kMainMenuScene = "MainMenu";
inline constexpr std::string_view kRoomEntryPrefab = "RoomInfo";
inline constexpr std::string_view kWaitingPlayerPrefab = "WaitingPlayer";

// What a hook may add to: the scene's canvas, its controllers, and the places meant for
// other features' panels and buttons.
struct MainMenuParts {
    engine::World& world;
    engine::GameObject& canvas;
    kx_Lobby& lobby;
    kx_LobbyUI& lobbyUI;
    kx_WaitingRoom& waitingRoom;
    engine::GameObject& topMenu;       // the bar over the home windows
    engine::GameObject& addonButtons;  // add-ons' buttons of the home window
    engine::GameObject& shopWindow;    // the window "shop", empty until a shop fills it
    engine::GameObject& roomList;      // the window "room list"
    engine::GameObject& waitingScreen;
};

// One hook per feature that joins the main menu; each runs once the scene is built, before
// its first frame. The friends hook also fills the lobby's friend hooks (add-friend rows,
// friend join through kx_Lobby::JoinRoomByName); the lobby chat hook fills its chat hooks.
struct MainMenuHooks {
    std::function<void(MainMenuParts&)> playerSelector;      // the selector's lobby side
    std::function<void(MainMenuParts&)> shop;                // coins, weapons and models
    std::function<void(MainMenuParts&)> classCustomization;  // class loadouts
    std::function<void(MainMenuParts&)> friends;
    std::function<void(MainMenuParts&)> lobbyChat;
    std::function<void(MainMenuParts&)> built;  // after every other hook
};

// The hooks every main menu uses; features fill them at start-up (process-wide code, like
// the scene registry, not game state).
MainMenuHooks& DefaultMainMenuHooks();

// Builds the main menu into the world.
void BuildMainMenuScene(engine::World& world, const MainMenuHooks& hooks = DefaultMainMenuHooks());
// Registers the "MainMenu" scene and the templates of its list rows.
void RegisterMainMenuScene();

}  // namespace game
