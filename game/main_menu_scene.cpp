// Building the main menu: the lobby's windows and pop-ups, the creation form, the waiting
// room, the list-row templates, and the map filter the form reads from the map assets.
//
// [SECTION] row templates   [SECTION] lobby windows   [SECTION] creation form
// [SECTION] waiting room    [SECTION] the scene
#include "game/main_menu_scene.h"

#include <map>
#include <string>

#include "core/kx_game_texts.h"
#include "game/map_loader.h"
#include "game/menu_widgets.h"
#include "game/progression_parts.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_room_creator.h"
#include "lobby/kx_lobby_room_creator_ui.h"
#include "lobby/kx_lobby_ui.h"
#include "lobby/kx_nexo_statistics.h"
#include "lobby/kx_room_info.h"
#include "lobby/kx_waiting_player_ui.h"
#include "lobby/kx_waiting_player_ui_pro.h"
#include "lobby/kx_waiting_room.h"
#include "lobby/kx_waiting_room_pro.h"
#include "lobby/kx_waiting_room_ui.h"
#include "lobby/lobby_texts.h"
#include "lobby/shown_name.h"
#include "platform/engine/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace game {

namespace {

using engine::GameObject;
using engine::Handle;
using menu::Column;
namespace ui = engine::ui;

// The player-name field and the creation form's room-name field both take this limit, so a change
// to kx_ShownName::kMaxCharacters alters both. The password fields use 128 instead.
constexpr int kNameLimit = static_cast<int>(kx_ShownName::kMaxCharacters);

using menu::Bound;

// Index 0 is OFF and index 1 is ON. The bots and friendly-fire selectors of both the creation form
// and the waiting room's settings share this list, so a new order would change the meaning of a
// selected index in all four.
const std::vector<std::string> kOffOn = {"OFF", "ON"};

// [SECTION] row templates
void buildRoomEntry(GameObject& root) {
    Column col(0, 40, 300, 20, 2);
    auto& entry = root.AddComponent<Korvo::Runtime::UI::kx_RoomInfo>();
    entry.RoomNameText = &menu::Label(root, "Name", col);
    entry.MapNameText = &menu::Label(root, "Map", col);
    entry.GameModeText = &menu::Label(root, "Mode", col);
    entry.PlayersText = &menu::Label(root, "Players", col);
    entry.MaxKillText = &menu::Label(root, "Goal", col);
    entry.PingText = &menu::Label(root, "Ping", col);
    // The private and full marks are kept as game objects, not as texts: their wording is fixed
    // here, so a row only has to show or hide them.
    entry.PrivateUI = &menu::Label(root, "Private", col, "PRIVATE").gameObject();
    entry.FullText = &menu::Label(root, "Full", col, "FULL").gameObject();
    // The template belongs to no particular room, so the button gets an empty action here and the
    // row keeps a pointer to it.
    entry.JoinButton = &menu::Button(root, "Join", "JOIN", col, {});
}

void buildWaitingPlayer(GameObject& root) {
    Column col(0, 20, 240, 20, 2);
    auto& row = root.AddComponent<kx_WaitingPlayerUI>();
    row.NameText = &menu::Label(root, "Name", col);
    row.MasterUI = &menu::Label(root, "Master", col, "*").gameObject();
    row.ReadyText = &menu::Label(root, "Ready", col);
    row.KickButton = &menu::Button(root, "Kick", "KICK", col, {});
    // The row carries two components on the same root, and the add-friend button belongs to the
    // second one. Code that fills a row has to look up both.
    auto& pro = root.AddComponent<kx_WaitingPlayerUIPro>();
    pro.AddFriendButton = &menu::Button(root, "AddFriend", "ADD FRIEND", col, {});
}

// Which modes each map offers, read once per world from the map assets.
struct MapModes {
    // Keyed by the scene name written inside the map file, not by the file's name. If two files
    // give the same scene name, the one read last replaces the other, and directory order is
    // unspecified.
    std::map<std::string, std::vector<std::string>, std::less<>> bySceneName;
    bool loaded = false;
};
engine::WorldLocal<MapModes> s_mapModes;

// Answers from the cache, which the first call made with a current world fills by loading every
// map file in the folder. A scene name without an entry gives false for any mode.
// BuildMainMenuScene installs this function as the lobby's mapHasMode hook.
bool mapHasMode(const std::string& sceneName, GameMode mode) {
    MapModes& modes = *s_mapModes;
    engine::World* world = engine::World::current();
    if (!modes.loaded && world) {
        // Set before the folder is read, so the read happens once per world whatever its outcome.
        // A missing folder leaves the table empty and is not tried again, and map files added
        // later are not noticed by this world.
        modes.loaded = true;
        std::error_code ec;
        // With the error code passed in, failing to open the folder throws nothing: the iterator
        // equals the end iterator and the loop body never runs.
        for (const auto& file :
             std::filesystem::directory_iterator(world->assetsDir() / "maps", ec)) {
            if (file.path().extension() != ".json") continue;
            // LoadMapFile wants the bare map name, which is why the stem is passed: a file
            // "maps/harbour.json" is asked for as "harbour".
            MapLoadResult loaded = LoadMapFile(world->assetsDir(), file.path().stem().string());
            // A map that fails to load gets no entry, so mapHasMode answers false for it in every
            // mode while the other maps stay usable.
            if (loaded) modes.bySceneName[loaded.map->sceneName] = loaded.map->gameModes;
        }
    }
    auto it = modes.bySceneName.find(sceneName);
    if (it == modes.bySceneName.end()) return false;
    // The comparison is an exact string match against the enumerator's name, so a mode spelled
    // with different letter case in the map file does not count.
    return std::find(it->second.begin(), it->second.end(), enumName(mode)) != it->second.end();
}

// [SECTION] lobby windows
struct Built {
    // The builders fill these pointers as they go: buildTopMenu sets topMenu and addons,
    // buildRoomList sets roomList, buildWaitingRoom sets waitingScreen, and BuildMainMenuScene
    // itself sets shop. All five are dereferenced when MainMenuParts is made, so each builder has
    // to run before that point.
    GameObject* topMenu = nullptr;
    GameObject* addons = nullptr;
    GameObject* shop = nullptr;
    GameObject* roomList = nullptr;
    GameObject* waitingScreen = nullptr;
};

// Makes a panel and pairs it with the key by which kx_LobbyUI addresses the window. The two names
// are independent: objectName names the game object, name is the constant given to ChangeWindow or
// SetEnableWindow. The result is in no list yet; the caller must fill it and push it into
// ui.windows or ui.popUps. The room list, creation form and shop ask for the top menu; the other
// windows do not.
kx_LobbyUI::Window window(GameObject& parent, std::string objectName, std::string_view name,
                          bool withTopMenu) {
    GameObject& panel = menu::Panel(parent, std::move(objectName), false);
    return {std::string(name), Handle<GameObject>(&panel), withTopMenu};
}

void buildTopMenu(GameObject& parent, kx_Lobby& lobby, kx_LobbyUI& ui, Built& built) {
    kx_LobbyUI::Window top = window(parent, "TopMenu", kx_LobbyUI::TopMenuWindow, false);
    // Refers to the game object, not to the Window that points at it, so bar and built.topMenu
    // remain usable after top is moved into the list at the end. The other window builders rely on
    // the same thing.
    GameObject& bar = *top.UI;
    Column col(-700, 520, 220, 40);
    ui.PlayerNameText = &menu::Label(bar, "PlayerName", col);
    ui.CoinsText = &menu::Label(bar, "Coins", col);
    auto& region = menu::Choice(bar, "Region", col);
    ui.RegionDropdown = &region;
    // The listener holds a handle instead of a reference and does nothing when the handle yields
    // null. The dropdown's index goes to ChangeServerCloud unchanged, so the order of the region
    // options decides which region an index selects.
    region.onValueChanged.AddListener([h = Handle<kx_LobbyUI>(&ui)](int id) {
        if (auto* u = h.get()) u->ChangeServerCloud(id);
    });
    menu::Button(bar, "Rooms", "ROOMS", col, Bound(ui, [](kx_LobbyUI& u) { u.Home(); }));
    menu::Button(bar, "CreateRoom", "CREATE ROOM", col,
                 Bound(ui, [](kx_LobbyUI& u) { u.ChangeWindow(kx_LobbyUI::CreateRoomWindow); }));
    menu::Button(bar, "AutoMatch", "QUICK MATCH", col,
                 Bound(lobby, [](kx_Lobby& l) { l.AutoMatch(); }));
    menu::Button(bar, "Shop", "SHOP", col,
                 Bound(ui, [](kx_LobbyUI& u) { u.ChangeWindow(kx_LobbyUI::ShopWindow); }));
    menu::Button(bar, "Levels", "LEVELS", col,
                 Bound(lobby, [](kx_Lobby& l) { l.ShowLevelList(); }));
    menu::Button(bar, "SignOut", "SIGN OUT", col, Bound(lobby, [](kx_Lobby& l) { l.SignOut(); }));
    // Nothing is put in this panel here. It reaches the hooks as MainMenuParts::addonButtons, the
    // place for other features' buttons.
    built.addons = &menu::Panel(bar, "Addons");
    built.topMenu = &bar;
    ui.windows.push_back(std::move(top));
}

void buildRoomList(GameObject& parent, kx_LobbyUI& ui, Built& built) {
    kx_LobbyUI::Window w = window(parent, "RoomList", kx_LobbyUI::RoomListWindow, true);
    GameObject& panel = *w.UI;
    Column col(100, 500, 900, 30);
    ui.RoomListLabel = &menu::Label(panel, "Label", col);
    GameObject& rooms = menu::Panel(panel, "Rooms");
    ui.RoomListPanel = &rooms;
    // The panel's behaviour stays enabled while its root shows and hides with the connection.
    auto& statistics = menu::Panel(panel, "Statistics").AddComponent<kx_NexoStatistics>();
    GameObject& stats = menu::Panel(statistics.gameObject(), "Root");
    Column s(700, 500, 300, 24);
    statistics.RootUI = &stats;
    statistics.AllRoomText = &menu::Label(stats, "Rooms", s);
    statistics.AllPlayerText = &menu::Label(stats, "Players", s);
    statistics.AllPlayerInRoomText = &menu::Label(stats, "Playing", s);
    statistics.AllPlayerInLobbyText = &menu::Label(stats, "InLobby", s);
    statistics.PingText = &menu::Label(stats, "Ping", s);
    statistics.PingImage = &menu::Picture(stats, "PingImage", s);
    built.roomList = &panel;
    ui.windows.push_back(std::move(w));
}

void buildNameWindows(GameObject& parent, kx_Lobby& lobby, kx_LobbyUI& ui) {
    kx_LobbyUI::Window name = window(parent, "PlayerName", kx_LobbyUI::PlayerNameWindow, false);
    Column col(0, 100, 400, 40);
    menu::Label(*name.UI, "Title", col, "CHOOSE YOUR NAME");
    auto& field = menu::Field(*name.UI, "Name", col, kNameLimit, ui::InputField::ContentType::Name);
    ui.NameField = &field;
    auto& remember = menu::Toggle(*name.UI, "RememberMe", "REMEMBER ME", col);
    ui.RememberMeToggle = &remember;
    remember.onValueChanged.AddListener([h = Handle<kx_Lobby>(&lobby)](bool on) {
        if (auto* l = h.get()) l->SetRememberMe(on);
    });
    // One callable serves both the field's submit event and the Continue button, so the two cannot
    // drift apart. It captures only handles and can therefore be copied into both.
    auto enter = [hu = Handle<kx_LobbyUI>(&ui), hf = Handle<ui::InputField>(&field)] {
        if (auto* u = hu.get()) u->EnterName(hf.get());
    };
    // The submitted text is ignored because EnterName receives the input field itself.
    field.onSubmit.AddListener([enter](const std::string&) { enter(); });
    menu::Button(*name.UI, "Continue", "CONTINUE", col, enter);
    ui.windows.push_back(std::move(name));

    kx_LobbyUI::Window password =
        window(parent, "UserPassword", kx_LobbyUI::UserPasswordWindow, false);
    Column p(0, 100, 400, 40);
    menu::Label(*password.UI, "Title", p, "THIS NAME IS RESERVED: ENTER ITS PASSWORD");
    auto& secret =
        menu::Field(*password.UI, "Password", p, 128, ui::InputField::ContentType::Password);
    ui.UserPasswordField = &secret;
    // Same pattern as for the name. The callback captures a handle to the field, so no typed
    // password is stored in the callback.
    auto check = [hu = Handle<kx_LobbyUI>(&ui), hf = Handle<ui::InputField>(&secret)] {
        if (auto* u = hu.get()) u->EnterPassword(hf.get());
    };
    secret.onSubmit.AddListener([check](const std::string&) { check(); });
    menu::Button(*password.UI, "Continue", "CONTINUE", p, check);
    menu::Button(*password.UI, "Back", "BACK", p,
                 Bound(ui, [](kx_LobbyUI& u) { u.ChangeWindow(kx_LobbyUI::PlayerNameWindow); }));
    ui.windows.push_back(std::move(password));
}

void buildRoomPassword(GameObject& parent, kx_LobbyUI& ui) {
    kx_LobbyUI::Window w = window(parent, "RoomPassword", kx_LobbyUI::RoomPasswordWindow, false);
    Column col(0, 100, 400, 40);
    menu::Label(*w.UI, "Title", col, "THIS ROOM IS PRIVATE: ENTER ITS PASSWORD");
    auto& field = menu::Field(*w.UI, "Password", col, 128, ui::InputField::ContentType::Password);
    ui.RoomPasswordField = &field;
    ui.RoomPasswordLog = &menu::Label(*w.UI, "Log", col);
    auto join = [hu = Handle<kx_LobbyUI>(&ui), hf = Handle<ui::InputField>(&field)] {
        if (auto* u = hu.get()) u->OnEnterPassworld(hf.get());
    };
    field.onSubmit.AddListener([join](const std::string&) { join(); });
    menu::Button(*w.UI, "Join", "JOIN", col, join);
    // Cancel switches off this one window by its key. It does not use ChangeWindow, since there is
    // no other window to name as the next one.
    menu::Button(*w.UI, "Cancel", "CANCEL", col, Bound(ui, [](kx_LobbyUI& u) {
        u.SetEnableWindow(kx_LobbyUI::RoomPasswordWindow, false);
    }));
    ui.windows.push_back(std::move(w));
}

void buildPopUps(GameObject& canvas, kx_LobbyUI& ui) {
    GameObject& popUps = menu::Panel(canvas, "PopUps");
    struct PopUpText {
        const char* object;
        std::string_view name;
        std::string_view text;
    };
    // Each row gives the object's name, the pop-up's key and its message. The braced list lives
    // until the loop ends, so s can safely be a reference into it. A new pop-up needs only a new
    // row here and its key in kx_LobbyUI.
    for (const PopUpText& s :
         {PopUpText{"Kicked", kx_LobbyUI::KickedPopUp, "YOU HAVE BEEN KICKED FROM THE ROOM."},
          PopUpText{"PingKick", kx_LobbyUI::PingKickPopUp, "YOU HAVE BEEN KICKED FOR A HIGH PING."},
          PopUpText{"AfkKick", kx_LobbyUI::AfkKickPopUp, "YOU HAVE BEEN KICKED FOR BEING AFK."},
          PopUpText{"MaxRoomPing", kx_LobbyUI::MaxRoomPingPopUp, kx_LobbyTexts::MaxRoomPing},
          PopUpText{"RoomFull", kx_LobbyUI::RoomFullPopUp, kx_LobbyTexts::RoomFull},
          PopUpText{"JoinFailed", kx_LobbyUI::JoinFailedPopUp, ""}}) {
        kx_LobbyUI::Window w = window(popUps, s.object, s.name, false);
        Column col(0, 60, 600, 40);
        auto& message = menu::Label(*w.UI, "Message", col, s.text);
        // Only this pop-up's label is handed to the UI, which can then put the reason for the
        // failure in it. The messages of the others are fixed by the table.
        if (s.name == kx_LobbyUI::JoinFailedPopUp) ui.JoinFailedText = &message;
        // The handle is copied into the callback while w still holds it; the move into ui.popUps
        // has to come after this.
        menu::Button(*w.UI, "Close", "OK", col, [panel = w.UI] {
            if (auto* p = panel.get()) p->SetActive(false);
        });
        ui.popUps.push_back(std::move(w));
    }
}

void buildStatusScreens(GameObject& canvas, kx_Lobby& lobby, kx_LobbyUI& ui) {
    GameObject& error = menu::Panel(canvas, "ConnectionError", false);
    Column e(0, 60, 700, 60);
    ui.ConnectionErrorWindow = &error;
    ui.ConnectionErrorText = &menu::Label(error, "Message", e);
    menu::Button(error, "Retry", "RETRY", e,
                 [hl = Handle<kx_Lobby>(&lobby), pe = Handle<GameObject>(&error)] {
                     // The error window is hidden before the new attempt. In the opposite order, a
                     // window put up again during ConnectNexo would be hidden straight away.
                     if (auto* p = pe.get()) p->SetActive(false);
                     if (auto* l = hl.get()) l->ConnectNexo();
                 });

    GameObject& seeking = menu::Panel(canvas, "Seeking", false);
    Column s(0, 20, 600, 40);
    menu::Label(seeking, "Message", s, "SEEKING A MATCH...");
    ui.SeekingPanel = &seeking;

    GameObject& loading = menu::Panel(canvas, "Loading", false);
    ui.LoadingScreen = &loading;
    ui.LoadingGroup = &loading.AddComponent<ui::CanvasGroup>();
    Column l(0, 20, 800, 40);
    ui.LoadingText = &menu::Label(loading, "Label", l);

    GameObject& cover = menu::Panel(canvas, "Cover");
    cover.AddComponent<ui::Image>().color = engine::Color::black();
    auto& group = cover.AddComponent<ui::CanvasGroup>();
    group.alpha = 1.0f;  // the start fades it out
    ui.Cover = &group;
}

// [SECTION] creation form
void buildCreationForm(GameObject& parent, kx_Lobby& lobby, kx_LobbyUI& ui) {
    kx_LobbyUI::Window w = window(parent, "CreateRoom", kx_LobbyUI::CreateRoomWindow, true);
    GameObject& panel = *w.UI;
    auto& form = panel.AddComponent<kx_LobbyRoomCreatorUI>();
    Column col(-200, 480, 400, 34, 6);
    form.roomInputField = &menu::Field(panel, "RoomName", col, kNameLimit);
    // The mode, map, player-count, goal, time and ping selectors are created without options,
    // unlike the on/off and two-way ones below, whose choices are fixed here.
    form.GameModeSelector = &menu::Choice(panel, "GameMode", col);
    form.MapSettingsSelector = &menu::Choice(panel, "Map", col);
    form.MaxPlayersSelector = &menu::Choice(panel, "MaxPlayers", col);
    form.GameGoalSelector = &menu::Choice(panel, "Goal", col);
    form.TimeLimitSelector = &menu::Choice(panel, "TimeLimit", col);
    form.MaxPingSelector = &menu::Choice(panel, "MaxPing", col);
    form.BotsActiveSelector = &menu::Choice(panel, "Bots", col, kOffOn);
    form.FriendlyFireSelector = &menu::Choice(panel, "FriendlyFire", col, kOffOn);
    // The index carries the meaning: 0 is one match and 1 is rounds. The team selector below works
    // alike, with 0 for manual and 1 for automatic.
    form.PerRoundSelector = &menu::Choice(panel, "PerRound", col, {"ONE MATCH", "ROUNDS"});
    form.TeamSelectionSelector =
        &menu::Choice(panel, "TeamSelection", col, {"MANUAL", "AUTOMATIC"});
    form.PrivateToggle = &menu::Toggle(panel, "Private", "PRIVATE", col);
    form.roomPasswordInputField =
        &menu::Field(panel, "Password", col, 128, ui::InputField::ContentType::Password);
    Column preview(300, 480, 400, 200);
    form.roomPreview.MapPreview = &menu::Picture(panel, "MapPreview", preview);
    Column under(300, 260, 400, 34);
    form.roomPreview.MapNameText = &menu::Label(panel, "MapName", under);
    form.NoticeText = &menu::Label(panel, "Notice", under);
    // The button calls the lobby, not the form, and CreateRoom takes no arguments, so no form
    // values are passed from here.
    form.CreateButton = &menu::Button(panel, "Create", "CREATE", under,
                                      Bound(lobby, [](kx_Lobby& l) { l.CreateRoom(); }));
    menu::Button(panel, "Back", "BACK", under, Bound(ui, [](kx_LobbyUI& u) { u.Home(); }));

    // The four listeners below each copy this handle and test it before use, so they do nothing
    // when it yields null.
    Handle<kx_LobbyRoomCreatorUI> h(&form);
    form.GameModeSelector->onValueChanged.AddListener([h](int id) {
        if (auto* f = h.get()) f->OnChangeGameMode(id);
    });
    form.MapSettingsSelector->onValueChanged.AddListener([h](int id) {
        if (auto* f = h.get()) f->OnChangeMap(id);
    });
    form.PrivateToggle->onValueChanged.AddListener([h](bool on) {
        if (auto* f = h.get()) f->OnChangeRoomPrivate(on);
    });
    // Typing a password makes the room private; the toggle shows it.
    form.roomPasswordInputField->onValueChanged.AddListener([h](const std::string& text) {
        // Typing "a" turns the toggle on, and clearing the field turns it off again. The change is
        // made without notifying, so the toggle's own listener, which calls OnChangeRoomPrivate,
        // is not set off by typing.
        if (auto* f = h.get(); f && f->PrivateToggle)
            f->PrivateToggle->SetIsOnWithoutNotify(!text.empty());
    });
    ui.windows.push_back(std::move(w));
}

// [SECTION] waiting room
void buildWaitingRoom(GameObject& canvas, Built& built) {
    // The three controllers sit on this root, while everything visible goes under its child
    // "Screen". Showing or hiding the screen therefore leaves the controllers' object alone.
    GameObject& root = menu::Panel(canvas, "WaitingRoom");
    auto& room = root.AddComponent<kx_WaitingRoom>();
    auto& screen = root.AddComponent<kx_WaitingRoomUI>();
    auto& pro = root.AddComponent<kx_WaitingRoomPro>();
    GameObject& shown = menu::Panel(root, "Screen", false);
    screen.StartScreen = &shown;
    // Must stay the name under which buildWaitingPlayer is registered, because the player rows are
    // created from the template of that name.
    screen.WaitingPlayerPrefab = std::string(kWaitingPlayerPrefab);
    Column info(-600, 480, 500, 30);
    screen.RoomNameText = &menu::Label(shown, "RoomName", info);
    screen.MapNameText = &menu::Label(shown, "MapName", info);
    screen.GameModeText = &menu::Label(shown, "GameMode", info);
    screen.TimeText = &menu::Label(shown, "Time", info);
    screen.GoalText = &menu::Label(shown, "Goal", info);
    screen.BotsText = &menu::Label(shown, "Bots", info);
    screen.FriendlyFireText = &menu::Label(shown, "FriendlyFire", info);
    screen.PlayerCountText = &menu::Label(shown, "PlayerCount", info);
    screen.waitingRequiredPlayersUI =
        &menu::Label(shown, "RequiredPlayers", info, "WAITING FOR MORE PLAYERS").gameObject();
    screen.MapPreview = &menu::Picture(shown, "MapPreview", info);

    GameObject& players = menu::Panel(shown, "Players");
    screen.PlayerListPanel = &players;
    screen.Content = &players;
    // The order fixes the list: PlayerListHeaders[0] is Team1 and [1] is Team2. The column is made
    // anew on each pass, so both headers get the same layout inside their own panel.
    for (const char* team : {"Team1", "Team2"}) {
        GameObject& header = menu::Panel(players, team);
        Column h(0, 400, 300, 30);
        kx_WaitingRoomUI::TeamHeader th;
        th.Root = &header;
        th.Title = &menu::Label(header, "Title", h);
        th.Content = &menu::Panel(header, "Rows");
        screen.PlayerListHeaders.push_back(th);
    }

    Column buttons(600, 0, 260, 40);
    auto& start = menu::Button(shown, "Start", "START", buttons,
                               Bound(room, [](kx_WaitingRoom& r) { r.MasterStartTheGame(); }));
    auto& ready = menu::Button(shown, "Ready", "READY", buttons,
                               Bound(room, [](kx_WaitingRoom& r) { r.SetLocalPlayerReady(); }));
    // The start button is at index 0 and the ready button at index 1. Only the ready button's text
    // is kept separately, on the next line.
    screen.readyButtons = {&start, &ready};
    screen.ReadyButtonText = ready.GetComponentInChildren<ui::Text>(true);
    // Leaving takes two steps: this button calls LeaveRoom(false), and YES in the confirmation
    // panel calls LeaveRoom(true). NO only hides that panel and never reaches the room.
    menu::Button(shown, "Leave", "LEAVE", buttons,
                 Bound(room, [](kx_WaitingRoom& r) { r.LeaveRoom(false); }));
    // Index 0 joins Team1 and index 1 joins Team2, matching the order of the team headers.
    pro.changeTeamButtons = {
        &menu::Button(shown, "JoinTeam1", "JOIN TEAM 1", buttons,
                      Bound(room, [](kx_WaitingRoom& r) { r.JoinToTeam(Team::Team1); })),
        &menu::Button(shown, "JoinTeam2", "JOIN TEAM 2", buttons,
                      Bound(room, [](kx_WaitingRoom& r) { r.JoinToTeam(Team::Team2); }))};
    pro.RoomSettingsButton =
        &menu::Button(shown, "Settings", "ROOM SETTINGS", buttons,
                      Bound(pro, [](kx_WaitingRoomPro& p) { p.OpenSettings(); }));

    GameObject& leave = menu::Panel(shown, "LeaveConfirm", false);
    Column lc(0, 40, 400, 40);
    menu::Label(leave, "Question", lc, "LEAVE THE ROOM?");
    menu::Button(leave, "Yes", "YES", lc,
                 Bound(room, [](kx_WaitingRoom& r) { r.LeaveRoom(true); }));
    menu::Button(leave, "No", "NO", lc, [pl = Handle<GameObject>(&leave)] {
        if (auto* p = pl.get()) p->SetActive(false);
    });
    screen.LeaveConfirmUI = &leave;

    GameObject& settings = menu::Panel(shown, "RoomSettings", false);
    pro.SettingsPanel = &settings;
    Column sc(0, 300, 400, 34, 6);
    // These eight selectors mirror those of the creation form, except that rounds and team
    // selection are not offered here.
    pro.gameModeSelector = &menu::Choice(settings, "GameMode", sc);
    pro.mapSelector = &menu::Choice(settings, "Map", sc);
    pro.maxPlayersSelector = &menu::Choice(settings, "MaxPlayers", sc);
    pro.timeLimitSelector = &menu::Choice(settings, "TimeLimit", sc);
    pro.goalSelector = &menu::Choice(settings, "Goal", sc);
    pro.pingSelector = &menu::Choice(settings, "MaxPing", sc);
    pro.friendlyFireSelector = &menu::Choice(settings, "FriendlyFire", sc, kOffOn);
    pro.botsActiveSelector = &menu::Choice(settings, "Bots", sc, kOffOn);
    pro.ConfirmButton =
        &menu::Button(settings, "Confirm", "CONFIRM", sc,
                      Bound(pro, [](kx_WaitingRoomPro& p) { p.ConfirmSettings(); }));
    menu::Button(settings, "Cancel", "CANCEL", sc,
                 Bound(pro, [](kx_WaitingRoomPro& p) { p.CloseSettings(); }));
    // The mode selector is the only one with a listener here. The other selectors report nothing
    // on change, and the Confirm button is what calls ConfirmSettings.
    pro.gameModeSelector->onValueChanged.AddListener([h = Handle<kx_WaitingRoomPro>(&pro)](int id) {
        if (auto* p = h.get()) p->OnChangeMode(id);
    });

    GameObject& loadingMap = menu::Panel(shown, "LoadingMap", false);
    Column lm(0, 20, 600, 40);
    menu::Label(loadingMap, "Message", lm, kx_GameTexts::StartingMatch);
    screen.LoadingMapUI = &loadingMap;
    // This is the visible child, not the root with the controllers, so whatever a hook adds to it
    // shows and hides together with the screen.
    built.waitingScreen = &shown;
}

}  // namespace

// [SECTION] the scene
MainMenuHooks& DefaultMainMenuHooks() {
    // Created on the first call, so start-up code can use it whatever the order in which static
    // objects are initialised. Callers get a reference to this one object and change it in place.
    static MainMenuHooks hooks;  // filled once at start-up by the features that join
    return hooks;
}

void BuildMainMenuScene(engine::World& world, const MainMenuHooks& hooks) {
    // Lives until the function returns, so the builders and also the hooks at the end run inside
    // this world's scope.
    engine::World::Scope scope(world);
    // The row templates, also when the scene is built without being registered.
    if (!world.scenes().hasPrefab(kRoomEntryPrefab))
        world.scenes().addPrefab(std::string(kRoomEntryPrefab), buildRoomEntry);
    if (!world.scenes().hasPrefab(kWaitingPlayerPrefab))
        world.scenes().addPrefab(std::string(kWaitingPlayerPrefab), buildWaitingPlayer);
    GameObject& canvas = ui::CreateCanvas(world, std::string(kMainMenuScene));
    GameObject& lobbyObject = menu::Panel(canvas, "Lobby");
    auto& lobby = lobbyObject.AddComponent<kx_Lobby>();
    auto& lobbyUi = lobbyObject.AddComponent<kx_LobbyUI>();
    lobbyObject.AddComponent<kx_LobbyRoomCreator>();
    auto& music = lobbyObject.AddComponent<engine::AudioSource>();
    music.clip = engine::AudioClip::Create("LobbyMusic", 120.0f);
    music.loop = true;
    // Keeps the music from starting with the scene; the lobby holds the source and can start it.
    music.playOnAwake = false;
    lobby.BackgroundMusic = &music;
    // Lets the lobby ask which maps fit a mode without knowing about map files. The files are not
    // read here but on the first question.
    lobby.Hooks.mapHasMode = mapHasMode;
    lobbyUi.RoomEntryPrefab = std::string(kRoomEntryPrefab);

    Built built;
    GameObject& windows = menu::Panel(canvas, "Windows");
    buildTopMenu(windows, lobby, lobbyUi, built);
    buildRoomList(windows, lobbyUi, built);
    buildNameWindows(windows, lobby, lobbyUi);
    buildCreationForm(windows, lobby, lobbyUi);
    buildRoomPassword(windows, lobbyUi);
    kx_LobbyUI::Window shop = window(windows, "Shop", kx_LobbyUI::ShopWindow, true);
    // Has to be read before shop is moved into the list on the next line. The window stays empty
    // until the shop hook fills it.
    built.shop = shop.UI.get();
    lobbyUi.windows.push_back(std::move(shop));
    buildWaitingRoom(canvas, built);
    buildPopUps(canvas, lobbyUi);
    buildStatusScreens(canvas, lobby, lobbyUi);

    // The values follow the member order of MainMenuParts. The last five are all GameObject
    // references, so swapping two of them would still compile and send a feature's widgets to the
    // wrong place. The waiting room is found by searching the canvas, which works only after
    // buildWaitingRoom has run.
    MainMenuParts parts{world,
                        canvas,
                        lobby,
                        lobbyUi,
                        *canvas.GetComponentInChildren<kx_WaitingRoom>(),
                        *built.topMenu,
                        *built.addons,
                        *built.shop,
                        *built.roomList,
                        *built.waitingScreen};
    // The order is fixed, with built last so that it can see what the others added. The list holds
    // pointers to avoid copying the functions, and a hook nobody filled is skipped, because
    // calling an empty std::function throws.
    for (const auto* hook : {&hooks.playerSelector, &hooks.shop, &hooks.classCustomization,
                             &hooks.friends, &hooks.lobbyChat, &hooks.built})
        if (*hook) (*hook)(parts);
}

void RegisterMainMenuScene() {
    InstallProgressionMenuHooks(DefaultMainMenuHooks());
    // The lambda leaves out the hooks argument, and a default argument is evaluated at each call.
    // Hooks filled after this registration but before the scene is built are therefore still used.
    engine::SceneRegistry::add(std::string(kMainMenuScene),
                               [](engine::World& world) { BuildMainMenuScene(world); });
    // Uses the same names and builders as the fallback in BuildMainMenuScene, so keep the two
    // places in step: a template already present under its name is not added again there.
    engine::PrefabRegistry::add(std::string(kRoomEntryPrefab), buildRoomEntry);
    engine::PrefabRegistry::add(std::string(kWaitingPlayerPrefab), buildWaitingPlayer);
}

}  // namespace game
