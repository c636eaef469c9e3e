// Building the clan scene: its windows, the confirmation and loading overlays, the screen
// cover and the row templates.
//
// [SECTION] rows   [SECTION] windows   [SECTION] the scene
#include "game/clan_menu_scene.h"

#include "game/menu_widgets.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "social/kx_clan_creation.h"
#include "social/kx_clan_manager.h"
#include "social/kx_clan_rows.h"
#include "social/kx_clan_search.h"
#include "social/kx_my_clan.h"

namespace game {

namespace {

using engine::GameObject;
using engine::Handle;
using menu::Bound;
using menu::Column;
using namespace Korvo::Addon::Clan;
namespace ui = engine::ui;

// [SECTION] rows
void buildTopClanRow(GameObject& root) {
    // The component goes on first because the labels made below are handed straight to its fields;
    // this row has no buttons, so it needs no callbacks.
    Column col(0, 20, 300, 20, 2);
    auto& row = root.AddComponent<kx_TopClanUI>();
    row.NameText = &menu::Label(root, "Name", col);
    row.ScoreText = &menu::Label(root, "Score", col);
    row.MembersText = &menu::Label(root, "Members", col);
}

// Accept and Refuse act on the component added in this same call, so each row answers for its own
// entry and the windows that list such rows wire nothing themselves. The manager and the own-clan
// window both name this template as their RequestPrefab, so a change here shows in both places.
void buildRequestRow(GameObject& root) {
    Column col(0, 20, 300, 20, 2);
    auto& row = root.AddComponent<kx_ClanJoinRequestUI>();
    row.NameText = &menu::Label(root, "Name", col);
    row.ScoreText = &menu::Label(root, "Score", col);
    row.AcceptButton = &menu::Button(root, "Accept", "ACCEPT", col,
                                     Bound(row, [](kx_ClanJoinRequestUI& r) { r.Accept(); }));
    row.RefuseButton = &menu::Button(root, "Refuse", "REFUSE", col,
                                     Bound(row, [](kx_ClanJoinRequestUI& r) { r.Refuse(); }));
}

// All three buttons go both into the row's fields and to its own Expel, Promote and Demote. The
// fields let the component reach a button after the row is built, which a bare callback would not.
void buildMemberRow(GameObject& root) {
    Column col(0, 20, 300, 20, 2);
    auto& row = root.AddComponent<kx_MemberListUI>();
    row.NameText = &menu::Label(root, "Name", col);
    row.ExpelButton = &menu::Button(root, "Expel", "EXPEL", col,
                                    Bound(row, [](kx_MemberListUI& r) { r.Expel(); }));
    row.PromoteButton = &menu::Button(root, "Promote", "PROMOTE", col,
                                      Bound(row, [](kx_MemberListUI& r) { r.Promote(); }));
    row.DemoteButton = &menu::Button(root, "Demote", "DEMOTE", col,
                                     Bound(row, [](kx_MemberListUI& r) { r.Demote(); }));
}

// [SECTION] windows
GameObject& buildHome(GameObject& windows, kx_ClanManager& manager) {
    GameObject& home = menu::Panel(windows, "Home", false);
    Column col(-300, 480, 500, 30);
    menu::Label(home, "Title", col, "CLANS");
    // This label is the manager's own log. The own-clan, creation and search windows each give
    // their component a separate LogText, so a message written here is not seen in those windows.
    manager.LogText = &menu::Label(home, "Log", col);
    menu::Label(home, "InvitationsTitle", col, "INVITATIONS");
    // Left empty here: the manager receives the panel as the place for its rows and, in
    // BuildClanMenuScene, the name of the template to fill it with.
    manager.InvitationsPanel = &menu::Panel(home, "Invitations");
    menu::Label(home, "TopTitle", col, "TOP CLANS");
    manager.TopClansPanel = &menu::Panel(home, "TopClans");
    Column buttons(500, 480, 260, 40);
    // Window changes go through the manager rather than through SetActive on a panel, so the
    // manager stays the one place that knows which window is open.
    menu::Button(home, "Create", "CREATE A CLAN", buttons, Bound(manager, [](kx_ClanManager& m) {
                     m.OpenWindow(kx_ClanManager::CreateWindow);
                 }));
    menu::Button(home, "Search", "SEARCH A CLAN", buttons, Bound(manager, [](kx_ClanManager& m) {
                     m.OpenWindow(kx_ClanManager::SearchWindow);
                 }));
    menu::Button(home, "Lobby", "LOBBY", buttons,
                 Bound(manager, [](kx_ClanManager& m) { m.ToLobby(); }));
    return home;
}

GameObject& buildMyClan(GameObject& windows, kx_ClanManager& manager) {
    GameObject& window = menu::Panel(windows, "MyClan", false);
    auto& mine = window.AddComponent<kx_MyClan>();
    // The manager and this component work on the same window, so the manager gets a pointer to it.
    // The component in turn gets its widgets below, and some of the window's widgets belong to the
    // manager instead.
    manager.MyClan = &mine;
    // Templates are given by name, not by pointer. The names must match those used in
    // registerRows, which runs before this window is built.
    mine.MemberPrefab = std::string(kClanMemberRowPrefab);
    mine.RequestPrefab = std::string(kClanRequestRowPrefab);
    Column col(-600, 480, 500, 26);
    mine.ClanNameText = &menu::Label(window, "Name", col);
    mine.LeaderText = &menu::Label(window, "Leader", col);
    mine.ScoreText = &menu::Label(window, "Score", col);
    mine.DateText = &menu::Label(window, "Date", col);
    mine.MembersText = &menu::Label(window, "Members", col);
    mine.LastMembersText = &menu::Label(window, "LastMember", col);
    mine.DescriptionText = &menu::Label(window, "Description", col);
    mine.StateText = &menu::Label(window, "State", col);
    mine.InvitationsText = &menu::Label(window, "Invitations", col);
    mine.LogText = &menu::Label(window, "Log", col);
    mine.MembersPanel = &menu::Panel(window, "MemberRows");
    mine.RequestsPanel = &menu::Panel(window, "RequestRows");

    Column buttons(500, 480, 260, 34);
    // Only EDIT and INVITE are stored in the component's fields. LEAVE, REFRESH and LOBBY are
    // wired to their calls and not kept, so code that has to hide or disable one of them needs a
    // new field first.
    mine.EditButton = &menu::Button(window, "Edit", "EDIT", buttons,
                                    Bound(mine, [](kx_MyClan& m) { m.EditInfo(); }));
    menu::Button(window, "Leave", "LEAVE", buttons,
                 Bound(mine, [](kx_MyClan& m) { m.LeaveClan(); }));
    menu::Button(window, "Refresh", "REFRESH", buttons,
                 Bound(mine, [](kx_MyClan& m) { m.Refresh(); }));
    // Inviting is split between two components: the name field, the log and the InvitePlayer call
    // belong to the manager, while the button itself is stored in the own-clan component. Moving
    // the feature means moving both halves.
    manager.InviteField = &menu::Field(window, "InviteName", buttons, 32);
    mine.InviteButton = &menu::Button(window, "Invite", "INVITE", buttons,
                                      Bound(manager, [](kx_ClanManager& m) { m.InvitePlayer(); }));
    manager.InviteLog = &menu::Label(window, "InviteLog", buttons);
    menu::Button(window, "Lobby", "LOBBY", buttons,
                 Bound(manager, [](kx_ClanManager& m) { m.ToLobby(); }));

    // The edit panel is a child of the window, so hiding the window hides it too, whatever its own
    // active state is.
    GameObject& edit = menu::Panel(window, "EditPanel", false);
    mine.EditPanel = &edit;
    Column e(0, 200, 400, 30);
    mine.DescriptionField = &menu::Field(edit, "Description", e, 300);
    auto& pub = menu::Toggle(edit, "Public", "PUBLIC", e);
    // The listener keeps a handle and asks it for the component at each change, so a toggle event
    // that comes when the handle yields nothing is ignored. A captured reference could not be
    // tested this way. The new value goes to the component at once, while Save is a separate call
    // on its own button.
    pub.onValueChanged.AddListener([h = Handle<kx_MyClan>(&mine)](bool on) {
        if (auto* m = h.get()) m->SetClanState(on);
    });
    auto& all = menu::Toggle(edit, "AllCanInvite", "ALL CAN INVITE", e);
    all.onValueChanged.AddListener([h = Handle<kx_MyClan>(&mine)](bool on) {
        if (auto* m = h.get()) m->SetClanInvitationSettings(on);
    });
    menu::Button(edit, "Save", "SAVE", e, Bound(mine, [](kx_MyClan& m) { m.Save(); }));
    mine.EditLog = &menu::Label(edit, "Log", e);

    GameObject& cannotLeave = menu::Panel(window, "CannotLeave", false);
    // The component is given the window to show; the only thing wired here is the way out of it.
    mine.CannotLeaveWindow = &cannotLeave;
    Column c(0, 40, 600, 40);
    menu::Label(cannotLeave, "Message", c,
                "THE LEADER CAN'T LEAVE WHILE OTHER MEMBERS ARE IN THE CLAN.");
    // Closing needs no component: the button holds a handle to the panel and switches it off, and
    // does nothing if the panel is gone.
    menu::Button(cannotLeave, "Close", "OK", c, [w = Handle<GameObject>(&cannotLeave)] {
        if (auto* x = w.get()) x->SetActive(false);
    });
    // This overlay belongs to the own-clan window and is separate from the manager's LoadingUI,
    // which lies on the canvas beside all the windows.
    mine.LoadingOverlay = &menu::Panel(window, "Loading", false);
    return window;
}

GameObject& buildCreate(GameObject& windows, kx_ClanManager& manager) {
    GameObject& window = menu::Panel(windows, "Create", false);
    auto& form = window.AddComponent<kx_ClanCreation>();
    Column col(0, 300, 400, 32);
    menu::Label(window, "Title", col, "CREATE A CLAN");
    form.NameField = &menu::Field(window, "Name", col, 32);
    form.DescriptionField = &menu::Field(window, "Description", col, 300);
    auto& pub = menu::Toggle(window, "Public", "PUBLIC", col);
    // The toggle takes the form's starting value, so the box and the field agree before the first
    // click. It is set without notifying and before the listener is attached, so SetPublic does
    // not run while the scene is being built.
    pub.SetIsOnWithoutNotify(form.isPublic);
    pub.onValueChanged.AddListener([h = Handle<kx_ClanCreation>(&form)](bool on) {
        if (auto* f = h.get()) f->SetPublic(on);
    });
    auto& all = menu::Toggle(window, "AllCanInvite", "ALL CAN INVITE", col);
    all.onValueChanged.AddListener([h = Handle<kx_ClanCreation>(&form)](bool on) {
        if (auto* f = h.get()) f->SetAllCanInvite(on);
    });
    // Price and coins are made without text; the form holds both labels and is the one to fill
    // them.
    form.PriceText = &menu::Label(window, "Price", col);
    form.CoinsText = &menu::Label(window, "Coins", col);
    menu::Button(window, "Create", "CREATE", col,
                 Bound(form, [](kx_ClanCreation& f) { f.Create(); }));
    form.LogText = &menu::Label(window, "Log", col);
    // Create goes to the form, but Back goes to the manager, since changing windows is the
    // manager's job.
    menu::Button(window, "Back", "BACK", col, Bound(manager, [](kx_ClanManager& m) {
                     m.OpenWindow(kx_ClanManager::HomeWindow);
                 }));
    return window;
}

GameObject& buildSearch(GameObject& windows, kx_ClanManager& manager) {
    GameObject& window = menu::Panel(windows, "Search", false);
    auto& search = window.AddComponent<kx_ClanSearch>();
    Column col(-400, 300, 400, 32);
    search.NameField = &menu::Field(window, "Name", col, 32);
    menu::Button(window, "Search", "SEARCH", col,
                 Bound(search, [](kx_ClanSearch& s) { s.SearchClan(); }));
    search.LogText = &menu::Label(window, "Log", col);
    menu::Button(window, "Back", "BACK", col, Bound(manager, [](kx_ClanManager& m) {
                     m.OpenWindow(kx_ClanManager::HomeWindow);
                 }));

    GameObject& card = menu::Panel(window, "Card", false);
    // The card lies inside the search window, yet its fields belong to the manager, as does
    // shownClan, which its buttons read. As a child of that window it can be seen only while the
    // search window is active.
    manager.ClanCard = &card;
    Column c(300, 300, 400, 28);
    manager.CardName = &menu::Label(card, "Name", c);
    manager.CardScore = &menu::Label(card, "Score", c);
    manager.CardMembers = &menu::Label(card, "Members", c);
    manager.CardDate = &menu::Label(card, "Date", c);
    manager.CardState = &menu::Label(card, "State", c);
    manager.CardDescription = &menu::Label(card, "Description", c);
    manager.CardJoinButton = &menu::Button(
        card, "Join", "JOIN", c, Bound(manager, [](kx_ClanManager& m) {
            // Joining reuses the path for accepting an invitation: the shown clan's name, score
            // and ID are packed, in that order, into the argument AcceptClanInvitation takes. With
            // no clan shown the click does nothing.
            if (m.shownClan)
                m.AcceptClanInvitation({m.shownClan->Name, m.shownClan->Score, m.shownClan->ID});
        }));
    manager.CardRequestButton =
        &menu::Button(card, "Request", "ASK TO JOIN", c, Bound(manager, [](kx_ClanManager& m) {
                          // A join request passes the whole shown clan, not the three values used
                          // for joining, under the same check that there is one.
                          if (m.shownClan) m.RequestJoinToClan(*m.shownClan);
                      }));
    manager.CardLog = &menu::Label(card, "Log", c);
    return window;
}

// The overlays hang from the canvas beside "Windows", not inside a window, so switching windows
// does not hide them.
void buildOverlays(GameObject& canvas, kx_ClanManager& manager) {
    GameObject& confirm = menu::Panel(canvas, "Confirmation", false);
    manager.ConfirmationWindow = &confirm;
    Column c(0, 40, 400, 40);
    // The question starts empty and both answers go to the manager, so this one dialog can serve
    // different actions: the manager sets the text and decides what yes or no means.
    manager.ConfirmationText = &menu::Label(confirm, "Question", c);
    menu::Button(confirm, "Yes", "YES", c,
                 Bound(manager, [](kx_ClanManager& m) { m.ComfirmAction(); }));
    menu::Button(confirm, "No", "NO", c,
                 Bound(manager, [](kx_ClanManager& m) { m.CancelAction(); }));

    GameObject& loading = menu::Panel(canvas, "Loading", false);
    Column l(0, 20, 400, 40);
    menu::Label(loading, "Message", l, "LOADING...");
    manager.LoadingUI = &loading;

    GameObject& cover = menu::Panel(canvas, "Cover", false);
    cover.AddComponent<ui::Image>().color = engine::Color::black();
    auto& group = cover.AddComponent<ui::CanvasGroup>();
    // At alpha 0 the black image is fully transparent, and at 1 it would hide the screen. The
    // manager keeps the group rather than the image, so one number controls the whole cover.
    group.alpha = 0.0f;
    manager.Cover = &group;
}

void registerRows(engine::World& world) {
    using Builder = void (*)(GameObject&);
    // Each template is added only if this world does not have its name yet, so building the scene
    // twice in one world, or in a world that already has the rows, adds no duplicates. It also
    // lets the scene be built directly, without RegisterClanMenuScene.
    for (auto [name, builder] :
         {std::pair<std::string_view, Builder>{kTopClanRowPrefab, buildTopClanRow},
          std::pair<std::string_view, Builder>{kClanRequestRowPrefab, buildRequestRow},
          std::pair<std::string_view, Builder>{kClanMemberRowPrefab, buildMemberRow}})
        if (!world.scenes().hasPrefab(name)) world.scenes().addPrefab(std::string(name), builder);
}

}  // namespace

// [SECTION] the scene
void BuildClanMenuScene(engine::World& world) {
    // The scope lasts to the end of the function, so every widget and component below is created
    // inside it.
    engine::World::Scope scope(world);
    registerRows(world);
    GameObject& canvas = ui::CreateCanvas(world, std::string(kClanMenuScene));
    // The manager must exist before any window: the builders store widgets in its fields and bind
    // buttons to it.
    auto& manager = canvas.AddComponent<kx_ClanManager>();
    manager.TopClanPrefab = std::string(kTopClanRowPrefab);
    manager.RequestPrefab = std::string(kClanRequestRowPrefab);
    GameObject& windows = menu::Panel(canvas, "Windows");
    // The braces guarantee evaluation from left to right, so the windows are built, and become
    // children of "Windows", in the order home, own clan, creation, search. The list itself is
    // assigned only after all four are complete. Check the manager's window constants before
    // changing this order.
    manager.Windows = {&buildHome(windows, manager), &buildMyClan(windows, manager),
                       &buildCreate(windows, manager), &buildSearch(windows, manager)};
    buildOverlays(canvas, manager);
}

// This fills the process-wide registries, while registerRows fills a single world. A new row
// template has to be added in both places.
void RegisterClanMenuScene() {
    engine::SceneRegistry::add(std::string(kClanMenuScene),
                               [](engine::World& world) { BuildClanMenuScene(world); });
    engine::PrefabRegistry::add(std::string(kTopClanRowPrefab), buildTopClanRow);
    engine::PrefabRegistry::add(std::string(kClanRequestRowPrefab), buildRequestRow);
    engine::PrefabRegistry::add(std::string(kClanMemberRowPrefab), buildMemberRow);
}

}  // namespace game
