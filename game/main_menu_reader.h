// What the main menu shows, read from its widgets the way a player sees it: the paths of
// the widgets a player uses, the room list's entries and the waiting room's rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class World;
}

namespace game::main_menu {

// Widget paths.
inline constexpr std::string_view NameField = "MainMenu/Windows/PlayerName/Name";
inline constexpr std::string_view NameContinue = "MainMenu/Windows/PlayerName/Continue";
inline constexpr std::string_view RememberMe = "MainMenu/Windows/PlayerName/RememberMe";
inline constexpr std::string_view UserPassword = "MainMenu/Windows/UserPassword/Password";
inline constexpr std::string_view UserPasswordContinue = "MainMenu/Windows/UserPassword/Continue";
inline constexpr std::string_view RoomListWindow = "MainMenu/Windows/RoomList";
inline constexpr std::string_view RoomListLabel = "MainMenu/Windows/RoomList/Label";
inline constexpr std::string_view Rooms = "MainMenu/Windows/RoomList/Rooms";
inline constexpr std::string_view Statistics = "MainMenu/Windows/RoomList/Statistics/Root/";
inline constexpr std::string_view PlayerName = "MainMenu/Windows/TopMenu/PlayerName";
inline constexpr std::string_view Region = "MainMenu/Windows/TopMenu/Region";
inline constexpr std::string_view OpenCreate = "MainMenu/Windows/TopMenu/CreateRoom";
inline constexpr std::string_view AutoMatch = "MainMenu/Windows/TopMenu/AutoMatch";
inline constexpr std::string_view Form = "MainMenu/Windows/CreateRoom/";
inline constexpr std::string_view RoomPassword = "MainMenu/Windows/RoomPassword/Password";
inline constexpr std::string_view RoomPasswordJoin = "MainMenu/Windows/RoomPassword/Join";
inline constexpr std::string_view RoomPasswordLog = "MainMenu/Windows/RoomPassword/Log";
inline constexpr std::string_view Waiting = "MainMenu/WaitingRoom/Screen/";
inline constexpr std::string_view WaitingScreen = "MainMenu/WaitingRoom/Screen";
inline constexpr std::string_view PopUps = "MainMenu/PopUps/";

// The shown entries: "name | map | mode | players | goal | ping" and " | private",
// " | full" when they show.
std::vector<std::string> ListedRooms(engine::World& world);
// The path of the shown entry of that room name; empty when it is not listed.
std::string ListedRoomPath(engine::World& world, std::string_view roomName);
// The rows header by header, "Team1: Ann*, Cid READY | Team2: Ben" ('*' the master), or
// "All: ..." under the one header of a one-team mode; empty outside the waiting room.
std::string WaitingRows(engine::World& world);
// The pop-ups shown, by object name.
std::vector<std::string> ShownPopUps(engine::World& world);

}  // namespace game::main_menu
