// kx_LobbyUI: the lobby's screen controller. It shows and hides the windows and pop-ups by
// name, keeps the cache of visible rooms and the room entries on screen, and carries the
// name, password, region and coin widgets the lobby flow reads and writes.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/net/client_types.h"

namespace Korvo::Runtime::UI {
class kx_RoomInfo;
}

class kx_LobbyUI : public engine::Behaviour, public kx_SceneInstance<kx_LobbyUI> {
  public:
    // A window or pop-up the flow shows by name. A window marked withTopMenu shows the
    // top menu beside it.
    struct Window {
        std::string Name;
        engine::Handle<engine::GameObject> UI;
        bool withTopMenu = false;
    };

    // [SECTION] window and pop-up names
    static constexpr std::string_view RoomListWindow = "room list";
    static constexpr std::string_view PlayerNameWindow = "player name";
    static constexpr std::string_view UserPasswordWindow = "user password";
    static constexpr std::string_view TopMenuWindow = "top menu";
    static constexpr std::string_view ShopWindow = "shop";
    static constexpr std::string_view CreateRoomWindow = "create room";
    static constexpr std::string_view RoomPasswordWindow = "room password";
    static constexpr std::string_view KickedPopUp = "kicked";
    static constexpr std::string_view PingKickPopUp = "ping kick";
    static constexpr std::string_view AfkKickPopUp = "afk kick";
    static constexpr std::string_view MaxRoomPingPopUp = "max room ping";
    static constexpr std::string_view RoomFullPopUp = "room full";
    static constexpr std::string_view JoinFailedPopUp = "join failed";

    // [SECTION] widgets (set by the scene)
    std::vector<Window> windows;
    std::vector<Window> popUps;
    engine::Handle<engine::GameObject> RoomListPanel;  // the room entries' container
    engine::Handle<engine::ui::Text> RoomListLabel;
    std::string RoomEntryPrefab = "RoomInfo";
    engine::Handle<engine::ui::InputField> NameField;
    engine::Handle<engine::ui::Toggle> RememberMeToggle;
    engine::Handle<engine::ui::InputField> UserPasswordField;
    engine::Handle<engine::ui::InputField> RoomPasswordField;
    engine::Handle<engine::ui::Text> RoomPasswordLog;
    engine::Handle<engine::ui::Text> PlayerNameText;
    engine::Handle<engine::ui::Text> CoinsText;
    engine::Handle<engine::ui::Dropdown> RegionDropdown;
    engine::Handle<engine::ui::Text> JoinFailedText;
    engine::Handle<engine::GameObject> ConnectionErrorWindow;
    engine::Handle<engine::ui::Text> ConnectionErrorText;
    engine::Handle<engine::GameObject> LoadingScreen;
    engine::Handle<engine::ui::Text> LoadingText;
    engine::Handle<engine::ui::CanvasGroup> LoadingGroup;
    engine::Handle<engine::ui::CanvasGroup> Cover;  // the screen cover
    engine::Handle<engine::GameObject> SeekingPanel;

    // [SECTION] room list cache
    // Visible rooms by name, and the entries on screen (entries past the list are kept
    // inactive for the next update instead of being made again).
    std::map<std::string, net::RoomInfo> cachedRoomList;
    std::vector<engine::Handle<Korvo::Runtime::UI::kx_RoomInfo>> roomEntries;
    std::size_t shownEntries = 0;

    // [SECTION] windows
    // The default window "room list", then the lobby's onShowMenu.
    void Home();
    // Shows `name` alone (and the top menu when it goes with it).
    void ChangeWindow(std::string_view name);
    void SetEnableWindow(std::string_view name, bool active);
    void ShowPopUpWindow(std::string_view name);
    void HideAllWindows();
    bool isWindowShown(std::string_view name) const;
    bool isPopUpShown(std::string_view name) const;
    // The join-failed pop-up with the reason.
    void ShowJoinRefused(std::string_view reason);
    // The connection-error window with its text.
    void ShowConnectionError(std::string_view text);

    // [SECTION] room list
    // Adds or replaces listed rooms in the cache; closed, hidden and removed ones leave it.
    void UpdateCachedRoomList(const std::vector<net::RoomInfo>& rooms);
    // Shows the cache: one entry per room but the one this client just asked to create.
    void SetRoomList(std::string_view leaveOut);
    // The password window for a private room.
    void CheckRoomPassword(const net::RoomInfo& room);

    // [SECTION] fields and selectors
    void OnEnterPassworld(engine::ui::InputField* field);
    void EnterName(engine::ui::InputField* field);
    void EnterPassword(engine::ui::InputField* field);
    void ChangeServerCloud(int id);
    void UpdateCoinsText();
    void LoadSettings();
    // The notice of a kick (by the master, for a high ping, for being idle) once, then the
    // marks are cleared.
    void ShowKickNotices();
    void SetRegionDropdown();

    // [SECTION] screen cover and loading screen
    // Fades the cover in (to opaque) or out over `seconds`.
    void FadeCover(bool fadeIn, float seconds);
    float coverAlpha() const;
    void SetLoadingText(std::string_view text);

    void Awake() override;
    void OnDestroy() override;

  private:
    Window* find(std::vector<Window>& list, std::string_view name);
    const Window* find(const std::vector<Window>& list, std::string_view name) const;
    std::set<std::string> warnedRooms_;  // rooms whose malformed entry was reported once
};
