// The friend panel, the lobby chat, the waiting room's chat and the in-match chat as widgets
// of their scenes.
//
// [SECTION] friend panel   [SECTION] lobby chat   [SECTION] in-match chat   [SECTION] install
#include "game/social_scene_hooks.h"

#include <set>

#include "core/kx_game_data.h"
#include "game/menu_widgets.h"
#include "lobby/kx_lobby.h"
#include "match/match_hud.h"
#include "match/match_scene.h"
#include "platform/engine/animator.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "social/clan_sign_in.h"
#include "social/kx_add_friend.h"
#include "social/kx_chat_room.h"
#include "social/kx_friend_info.h"
#include "social/kx_friend_list.h"
#include "social/kx_friend_list_ui.h"
#include "social/kx_lobby_chat.h"
#include "social/kx_waiting_room_chat.h"

namespace game {

namespace {

using engine::GameObject;
using engine::Handle;
using menu::Bound;
using menu::Column;
using namespace Korvo::Runtime::FriendList;
namespace ui = engine::ui;

// [SECTION] friend panel
void buildFriendRow(GameObject& root) {
    Column col(0, 20, 360, 20, 2);
    auto& row = root.AddComponent<kx_FriendInfo>();
    row.NameText = &menu::Label(root, "Name", col);
    row.StatusText = &menu::Label(root, "Status", col);
    row.StatusImage = &menu::Picture(root, "StatusImage", col);
    row.RoomText = &menu::Label(root, "Room", col);
    row.JoinButton = &menu::Button(root, "Join", "JOIN", col,
                                   Bound(row, [](kx_FriendInfo& r) { r.JoinRoom(); }));
    // The Remove button sits inside a panel that starts hidden, so it can't be reached until the
    // row is expanded.
    GameObject& expanded = menu::Panel(root, "Expanded", false);
    row.expandInfoUI = &expanded;
    Column ex(200, 20, 120, 20);
    menu::Button(expanded, "Remove", "REMOVE", ex,
                 Bound(row, [](kx_FriendInfo& r) { r.Remove(); }));
}

void ensurePrefab(engine::World& world, std::string_view name, engine::PrefabBuilder builder) {
    // The menu can be built more than once in a World, so a name that is already registered keeps
    // its first builder.
    if (!world.scenes().hasPrefab(name)) world.scenes().addPrefab(std::string(name), builder);
}

// [SECTION] lobby chat
std::shared_ptr<const engine::AnimatorController> showController() {
    // Builds a two-state machine driven by one Bool, "show"; the names used in the states,
    // transitions and condition must agree, since they are matched as strings.
    auto c = std::make_shared<engine::AnimatorController>();
    c->name = "LobbyChat";
    engine::AnimatorParameterDef show;
    show.name = "show";
    show.type = engine::AnimatorControllerParameterType::Bool;
    c->parameters.push_back(show);
    engine::AnimatorLayerDef layer;
    layer.name = "Base";
    for (const char* name : {"Hidden", "Shown"}) {
        engine::AnimatorStateDef state;
        state.name = name;
        layer.states.push_back(state);
    }
    // With showing true this adds Hidden to Shown, taken when "show" is set; with false it adds
    // Shown to Hidden, taken when it is cleared.
    for (bool showing : {true, false}) {
        engine::AnimatorTransitionDef t;
        t.from = showing ? "Hidden" : "Shown";
        t.to = showing ? "Shown" : "Hidden";
        engine::AnimatorCondition condition;
        condition.mode =
            showing ? engine::AnimatorConditionMode::If : engine::AnimatorConditionMode::IfNot;
        condition.parameter = "show";
        t.conditions.push_back(condition);
        layer.transitions.push_back(t);
    }
    c->layers.push_back(std::move(layer));
    return c;
}

void buildWaitingRoomChat(GameObject& waitingScreen) {
    GameObject& panel = menu::Panel(waitingScreen, "Chat");
    auto& chat = panel.AddComponent<kx_WaitingRoomChat>();
    Column col(-600, -200, 600, 30);
    chat.ChatText = &menu::Label(panel, "Text", col);
    auto& field = menu::Field(panel, "Input", col, 160);
    chat.chatInput = &field;
    // One lambda serves both Enter and the Send button. It holds handles rather than pointers, so
    // a press after the chat is gone does nothing.
    auto send = [hc = Handle<kx_WaitingRoomChat>(&chat), hf = Handle<ui::InputField>(&field)] {
        if (auto* c = hc.get()) c->SendMessage(hf.get());
    };
    field.onSubmit.AddListener([send](const std::string&) { send(); });
    menu::Button(panel, "Send", "SEND", col, send);
}

}  // namespace

// The list is built once and lives until the program ends, so callers may keep the reference. Its
// order matters: the first entry is the channel selected at the start, and each entry also names
// its tab widget.
const std::vector<std::string>& LobbyChatChannels() {
    static const std::vector<std::string> channels = {"general", "lfg"};
    return channels;
}

// Puts the three components on the root and the visible parts in a child panel that starts hidden,
// so hiding the panel leaves the components' object active. The row prefab is registered before
// the list UI is given its name.
void AddFriendPanel(MainMenuParts& parts) {
    ensurePrefab(parts.world, kFriendRowPrefab, buildFriendRow);
    GameObject& root = menu::Panel(parts.canvas, "Friends");
    auto& list = root.AddComponent<kx_FriendList>();
    auto& panelUi = root.AddComponent<kx_FriendListUI>();
    auto& add = root.AddComponent<kx_AddFriend>();
    GameObject& panel = menu::Panel(root, "Panel", false);
    // The width is read from the component just added, so the panel starts at its narrow size.
    panel.GetComponent<ui::RectTransform>()->place({760, 100}, {panelUi.minifiedWidth, 700});
    panelUi.Panel = &panel;
    panelUi.windowRect = panel.GetComponent<ui::RectTransform>();
    panelUi.FriendUIPrefab = std::string(kFriendRowPrefab);
    // The list and its UI point at each other; both links are needed, one for each direction.
    panelUi.FriendManager = &list;
    list.FriendUI = &panelUi;
    Column col(0, 330, 240, 26);
    menu::Label(panel, "Title", col, "FRIENDS");
    panelUi.FriendsCountText = &menu::Label(panel, "Count", col);
    panelUi.ConnectFriendsText = &menu::Label(panel, "Online", col);
    panelUi.ArrowImage = &menu::Picture(panel, "Arrow", col);
    menu::Button(panel, "OnlineFirst", "ONLINE FIRST", col,
                 Bound(panelUi, [](kx_FriendListUI& u) { u.ChangeOnlineFirst(); }));
    menu::Button(panel, "Expand", "EXPAND", col,
                 Bound(panelUi, [](kx_FriendListUI& u) { u.ToggleView(); }));
    panelUi.LogText = &menu::Label(panel, "Log", col);
    panelUi.emptyRow = &menu::Label(panel, "Empty", col, "NO FRIENDS YET").gameObject();
    // Rows is the container that social_menu_reader walks. The widget names here are parts of the
    // paths in its header, so renaming one means changing both.
    panelUi.PanelList = &menu::Panel(panel, "Rows");

    // A child of Panel, so it disappears along with it, whatever its own active state.
    GameObject& addWindow = menu::Panel(panel, "AddWindow", false);
    add.AddWindow = &addWindow;
    Column a(0, -300, 240, 26);
    add.NameField = &menu::Field(addWindow, "Name", a, 32, ui::InputField::ContentType::Name);
    add.AddButton = &menu::Button(addWindow, "Add", "ADD", a,
                                  Bound(add, [](kx_AddFriend& x) { x.AddFriend(); }));
    // Enter in the name field does the same as the ADD button.
    add.NameField->onSubmit.AddListener([h = Handle<kx_AddFriend>(&add)](const std::string&) {
        if (auto* x = h.get()) x->AddFriend();
    });
    Column open(0, -250, 240, 26);
    // Each press flips the window's own active flag, so the same button opens and closes it.
    menu::Button(panel, "OpenAdd", "ADD FRIEND", open, [w = Handle<GameObject>(&addWindow)] {
        if (auto* x = w.get()) x->SetActive(!x->activeSelf());
    });

    // The lobby's side: friend join by room name, and the waiting room's add-friend rows.
    Handle<kx_Lobby> lobby(&parts.lobby);
    // The list reaches the lobby only through this callback, and a join asked for after the lobby
    // is gone is dropped.
    list.JoinRoomByName = [lobby](const std::string& room) {
        if (auto* l = lobby.get()) l->JoinRoomByName(room);
    };
    Handle<kx_FriendList> friends(&list);
    kx_LobbyHooks& hooks = parts.lobby.Hooks;
    // These hooks can outlive the friend list, so each checks its handle: both questions then
    // answer false, and adding a friend does nothing.
    hooks.haveFriendsSlots = [friends] { return friends && friends->haveFriendsSlots(); };
    hooks.haveThisPlayerAsFriend = [friends](const std::string& nick) {
        return friends && friends->haveThisPlayerAsFriend(nick);
    };
    hooks.addFriend = [friends](const std::string& nick) {
        if (auto* f = friends.get()) f->AddFriend(nick);
    };
}

// Builds the lobby chat's widgets, then gives the lobby hooks to control its connection. Nothing
// connects here; that waits until setLobbyChat is called with true.
void AddLobbyChat(MainMenuParts& parts) {
    GameObject& root = menu::Panel(parts.canvas, "LobbyChat");
    auto& chat = root.AddComponent<kx_LobbyChat>();
    chat.ChatRoot = &root;
    chat.ChatAppId = parts.lobby.ServerSettings.AppId;
    chat.ChannelsToJoinOnConnect = LobbyChatChannels();
    // Taken from the same list as the channels to join, so the selected one, "general", is among
    // those joined.
    chat.selectedChannelName = LobbyChatChannels().front();
    chat.HistoryLengthToFetch = 20;
    Column top(-700, -300, 300, 24);
    chat.Title = &menu::Label(root, "Title", top, "LOBBY CHAT").gameObject();
    chat.ChatButton =
        &menu::Button(root, "Open", "CHAT", top, Bound(chat, [](kx_LobbyChat& c) { c.SetShow(); }))
             .gameObject();
    chat.UserIdText = &menu::Label(root, "UserId", top);
    chat.StateText = &menu::Label(root, "State", top);

    GameObject& panel = menu::Panel(root, "Panel", false);
    chat.ChatPanel = &panel;
    // The animator sits on the panel itself, which starts inactive, while the chat component stays
    // on the active root.
    auto& animator = panel.AddComponent<engine::Animator>();
    animator.setController(showController());
    chat.ChatAnimator = &animator;
    Column col(-500, -380, 700, 24);
    chat.ChannelText = &menu::Label(panel, "Channel", col);
    GameObject& tabs = menu::Panel(panel, "Tabs");
    // Tabs have their own column, so adding a channel does not push down the message and input
    // widgets.
    Column t(-800, -380, 120, 24);
    for (const std::string& channel : LobbyChatChannels()) {
        auto& tab = menu::Toggle(tabs, channel, channel, t);
        // The channel is captured by value because the listener outlives this loop step. The tab
        // for "lfg" is found at MainMenu/LobbyChat/Panel/Tabs/lfg.
        tab.onValueChanged.AddListener([h = Handle<kx_LobbyChat>(&chat), channel](bool on) {
            // A toggle also reports being switched off; reacting to that would show the channel
            // being left.
            if (auto* c = h.get(); c && on) c->ShowChannel(channel);
        });
        // Keyed by channel name, so the chat can find the tab that belongs to a channel.
        chat.channelToggles[channel] = &tab;
    }
    chat.CurrentChannelText = &menu::Label(panel, "Messages", col);
    auto& field = menu::Field(panel, "Input", col, 160);
    chat.InputFieldChat = &field;
    field.onSubmit.AddListener([h = Handle<kx_LobbyChat>(&chat)](const std::string&) {
        if (auto* c = h.get()) c->OnClickSend();
    });
    menu::Button(panel, "Send", "SEND", col, Bound(chat, [](kx_LobbyChat& c) { c.OnClickSend(); }));

    // The lobby connects it in the lobby and disconnects it for rooms and region changes.
    Handle<kx_LobbyChat> h(&chat);
    kx_LobbyHooks& hooks = parts.lobby.Hooks;
    // A chat that exists but is disabled counts as no lobby chat.
    hooks.hasLobbyChat = [h] { return h && h->isEnabled(); };
    hooks.setLobbyChat = [h](bool connect) {
        kx_LobbyChat* c = h.get();
        if (!c) return;
        // Disconnecting returns before the game data is looked up, since only connecting needs a
        // version.
        if (!connect) return c->Disconnect();
        const kx_GameData* data = kx_GameData::Instance();
        // Without a game data instance the version falls back to "1.0".
        c->Connect(data ? data->GameVersion : std::string("1.0"));
    };
    // The waiting room's chat is built here too, under the waiting screen instead of the LobbyChat
    // root, so replacing the lobbyChat hook removes both chats.
    buildWaitingRoomChat(parts.waitingScreen);
}

// [SECTION] in-match chat
void AddMatchChat(engine::World& world) {
    // Opened first so that the whole build below runs with this World as the current one.
    engine::World::Scope scope(world);
    match::EnsureDispatcher(world);
    GameObject& panel = match::MatchPanel(world, match::HudSpot::Root, "Chat");
    auto& lines = match::PanelText(panel, "Lines");
    lines.color.a = 0.0f;  // shown when a message comes
    GameObject& input = match::ChildPanel(panel, "Input");
    auto& field = ui::CreateWidget<ui::InputField>(input, "Field");
    field.characterLimit = 160;
    // The text is placed on the field's own object, so it is hidden and shown together with the
    // field.
    field.setTextComponent(&match::PanelText(field.gameObject(), "Text"));
    // The input's object is shown and hidden with the input; the chat itself stays enabled.
    auto& chat = panel.AddComponent<kx_ChatRoom>();
    chat.chatUIRoot = &panel;
    chat.chatText = &lines;
    chat.chatInputField = &field;
    // Only the field's object is switched off; the Input panel around it and the chat's panel
    // remain active.
    field.gameObject().SetActive(false);
}

// [SECTION] install
void InstallSocialHooks(MainMenuHooks& menu, MapBuildHooks& maps) {
    // Process-wide code, like the scene registry: which map hooks already carry the chat.
    static std::set<const MapBuildHooks*> chained;
    // This and the two assignments below run on every call; assigning the same builders again
    // changes nothing, so they need no guard.
    Korvo::Addon::Clan::InstallClanSignIn();
    menu.friends = AddFriendPanel;
    menu.lobbyChat = AddLobbyChat;
    // The set remembers hooks by address. Without this check, a second install on the same map
    // hooks would chain the builder twice and give each match two chats.
    if (!chained.insert(&maps).second) return;
    // The World is taken from the built map's root, so the chat lands in the World that built the
    // map.
    ChainHook(maps.built, [](GameObject& root, const MapData&) { AddMatchChat(root.world()); });
}

}  // namespace game
