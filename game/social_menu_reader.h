// What the social features show, read from their widgets the way a player sees them: the
// friend rows, the three chats' lines and the clan scene's texts, with the widget paths a
// player uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class World;
}

namespace game::social_menu {

// Main menu: the friend panel.
inline constexpr std::string_view FriendPanel = "MainMenu/Friends/Panel";
inline constexpr std::string_view FriendRows = "MainMenu/Friends/Panel/Rows";
inline constexpr std::string_view FriendLog = "MainMenu/Friends/Panel/Log";
inline constexpr std::string_view FriendCount = "MainMenu/Friends/Panel/Count";
inline constexpr std::string_view FriendEmpty = "MainMenu/Friends/Panel/Empty";
inline constexpr std::string_view OpenAddFriend = "MainMenu/Friends/Panel/OpenAdd";
inline constexpr std::string_view AddFriendName = "MainMenu/Friends/Panel/AddWindow/Name";
inline constexpr std::string_view AddFriendButton = "MainMenu/Friends/Panel/AddWindow/Add";
// Main menu: the lobby chat.
inline constexpr std::string_view LobbyChat = "MainMenu/LobbyChat";
inline constexpr std::string_view LobbyChatPanel = "MainMenu/LobbyChat/Panel";
inline constexpr std::string_view LobbyChatChannel = "MainMenu/LobbyChat/Panel/Channel";
inline constexpr std::string_view LobbyChatMessages = "MainMenu/LobbyChat/Panel/Messages";
inline constexpr std::string_view LobbyChatInput = "MainMenu/LobbyChat/Panel/Input";
inline constexpr std::string_view LobbyChatSend = "MainMenu/LobbyChat/Panel/Send";
inline constexpr std::string_view LobbyChatTabs = "MainMenu/LobbyChat/Panel/Tabs/";
inline constexpr std::string_view LobbyChatUserId = "MainMenu/LobbyChat/UserId";
// Main menu: the waiting room's chat.
inline constexpr std::string_view WaitingChatText = "MainMenu/WaitingRoom/Screen/Chat/Text";
inline constexpr std::string_view WaitingChatInput = "MainMenu/WaitingRoom/Screen/Chat/Input";
inline constexpr std::string_view WaitingChatSend = "MainMenu/WaitingRoom/Screen/Chat/Send";
// The clan scene.
inline constexpr std::string_view ClanHome = "ClanMenu/Windows/Home/";
inline constexpr std::string_view MyClan = "ClanMenu/Windows/MyClan/";
inline constexpr std::string_view ClanCreate = "ClanMenu/Windows/Create/";
inline constexpr std::string_view ClanSearch = "ClanMenu/Windows/Search/";
inline constexpr std::string_view ClanCard = "ClanMenu/Windows/Search/Card/";
inline constexpr std::string_view ClanConfirmYes = "ClanMenu/Confirmation/Yes";
inline constexpr std::string_view ClanLoading = "ClanMenu/Loading";

// One line per friend row, in panel order: "Bob [ONLINE]", with " room R1" while the
// join button shows.
std::vector<std::string> FriendLines(engine::World& world);
// The path of the row of that friend; empty when it has none.
std::string FriendRowPath(engine::World& world, std::string_view nick);
// The lines of a text as a player reads them (tags applied), empty lines left out.
std::vector<std::string> ShownLines(engine::World& world, std::string_view path);
// The in-match chat's lines as shown, and its raw lines (with their markup).
std::vector<std::string> MatchChatLines(engine::World& world);
// The waiting room's chat as written, markup included (the colour of each name shows).
std::vector<std::string> WaitingChatRawLines(engine::World& world);
// Rows under a panel of the clan scene ("MemberRows", "RequestRows" of the own clan;
// "Invitations", "TopClans" of the home window): each row's texts joined with " | ", and
// its shown buttons in brackets.
std::vector<std::string> ClanRows(engine::World& world, std::string_view panelPath);

}  // namespace game::social_menu
