// Building the account scenes: each screen is a panel of widgets whose handles the account
// behaviours receive.
#include "game/account_scenes.h"

#include "account/kx_admin_operations.h"
#include "account/kx_admin_user_panel.h"
#include "account/kx_auth_button.h"
#include "account/kx_ban_system.h"
#include "account/kx_change_password.h"
#include "account/kx_data_base_statictics.h"
#include "account/kx_login_block_screen.h"
#include "account/kx_nick_name_panel.h"
#include "account/kx_ranking_pro.h"
#include "account/kx_reset_password.h"
#include "account/kx_sign_in.h"
#include "account/kx_sign_up.h"
#include "account/kx_support_ticket_manager.h"
#include "account/kx_user_support.h"
#include "account/kx_veyra.h"
#include "account/kx_veyra_loading_window.h"
#include "account/veyra_input_rules.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/ui_tree.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vector2;
namespace ui = engine::ui;
namespace R = VeyraInputRules;
using Content = ui::InputField::ContentType;

// Lays a panel's widgets out one under the other from its top, in canvas units.
struct Column {
    // The column keeps only a reference, so the panel must outlive it. Several columns may lay out
    // the same panel, each with its own starting height.
    GameObject& panel;
    // The top edge of the next widget, with y growing upwards. From 300, a widget 44 high is
    // centred at 278 and leaves y at 248, so the one after it is centred at 226 with a gap of 8
    // between them.
    float y = 300.0f;
    Vector2 next(float height = 44.0f) {
        Vector2 at{0.0f, y - height * 0.5f};
        y -= height + 8.0f;
        return at;
    }
};

// Creates the widget under the column's panel and takes the next slot, so the order of the calls
// is the order on the screen. Inserting a call moves down whatever is added to the same column
// after it.
template <class T>
T& widget(Column& c, std::string name, float width = 420.0f, float height = 44.0f) {
    T& w = ui::CreateWidget<T>(c.panel, std::move(name));
    w.rectTransform()->place(c.next(height), {width, height});
    return w;
}

// Panels start hidden unless the caller passes true, so a screen that must be visible at once has
// to ask for it. The panel is stretched over its parent, which leaves the placing to the widgets
// inside.
GameObject& panel(GameObject& parent, std::string name, bool active = false) {
    GameObject& p = ui::CreatePanel(parent, std::move(name));
    p.GetComponent<ui::RectTransform>()->stretch();
    p.SetActive(active);
    return p;
}

// The text may be left empty when a behaviour receives the label's handle and writes to it later.
ui::Text& label(Column& c, std::string name, std::string_view text = {}) {
    ui::Text& t = widget<ui::Text>(c, std::move(name));
    t.setText(text);
    return t;
}

// The caption is a child text stretched over the button, so it follows the button's size. The
// button itself is returned because callers often keep a handle to it or to its object.
ui::Button& button(Column& c, std::string name, std::string_view caption,
                   std::function<void()> onClick) {
    ui::Button& b = widget<ui::Button>(c, std::move(name), 260.0f);
    ui::Text& t = ui::CreateWidget<ui::Text>(b.gameObject(), "Label");
    t.rectTransform()->stretch();
    t.setText(caption);
    b.onClick.AddListener(std::move(onClick));
    return b;
}

// The limit arrives as the size type the input rules use and is narrowed to int here, so it must
// fit an int.
ui::InputField& field(Column& c, std::string name, std::size_t limit,
                      Content type = Content::Standard) {
    ui::InputField& f = widget<ui::InputField>(c, std::move(name));
    f.characterLimit = static_cast<int>(limit);
    f.contentType = type;
    return f;
}

ui::Toggle& toggle(Column& c, std::string name, std::string_view caption) {
    ui::Toggle& t = widget<ui::Toggle>(c, std::move(name));
    ui::Text& l = ui::CreateWidget<ui::Text>(t.gameObject(), "Label");
    l.rectTransform()->stretch();
    l.setText(caption);
    return t;
}

// A window over the screen with a text of its own.
GameObject& window(GameObject& canvas, std::string name, ui::Text** text,
                   std::string_view initial = {}) {
    // The window starts hidden. Its text takes the slot from 120 down to 76, so callers that add
    // buttons start a second column at 60 to stay below it.
    GameObject& w = panel(canvas, std::move(name));
    Column c{w, 120.0f};
    ui::Text& t = label(c, "Text", initial);
    // Callers with a fixed text pass null. Others get a plain pointer, which they turn into a
    // handle before the same variable is reused for the next window.
    if (text) *text = &t;
    return w;
}

// Behaviours and click actions hold handles rather than references, so each use can first check
// whether the object still exists.
template <class T>
engine::Handle<T> ref(T& t) {
    return engine::Handle<T>(&t);
}

// A button's action: the behaviour's operation, while the behaviour lives.
template <class T>
std::function<void()> on(T& target, void (T::*operation)()) {
    // The action captures a handle by value, so a click after the behaviour is gone does nothing.
    // It fits only operations without parameters; the others are wrapped in lambdas where they are
    // used.
    return [handle = ref(target), operation] {
        if (T* t = handle.get()) (t->*operation)();
    };
}

// Fills the root object the registry hands over, so the row's size and its behaviour go on that
// object and the cells become its children.
void buildRankingRow(GameObject& root) {
    root.AddComponent<ui::RectTransform>().sizeDelta = {600.0f, 36.0f};
    auto& row = root.AddComponent<Korvo::Veyra::kx_RankingUIPro>();
    // The left edge of the next cell. Rank starts at -240 with a width of 60, so it is centred at
    // -210, and Name then starts at -180. The order of the cell calls below is therefore the order
    // of the columns.
    float x = -240.0f;
    auto cell = [&](const char* name, float width) {
        ui::Text& t = ui::CreateWidget<ui::Text>(root, name);
        t.rectTransform()->place({x + width * 0.5f, 0.0f}, {width, 36.0f});
        x += width;
        return ref(t);
    };
    row.RankText = cell("Rank", 60.0f);
    row.PlayerNameText = cell("Name", 240.0f);
    row.ScoreText = cell("Score", 100.0f);
    row.KillsText = cell("Kills", 80.0f);
    row.DeathsText = cell("Deaths", 80.0f);
}

// The whole row is one button: it is stretched over the root and the title over the button, so a
// click anywhere on the row selects the ticket.
void buildTicketRow(GameObject& root) {
    root.AddComponent<ui::RectTransform>().sizeDelta = {420.0f, 40.0f};
    auto& row = root.AddComponent<kx_SupportTicket>();
    ui::Button& open = ui::CreateWidget<ui::Button>(root, "Open");
    open.rectTransform()->stretch();
    ui::Text& title = ui::CreateWidget<ui::Text>(open.gameObject(), "Title");
    title.rectTransform()->stretch();
    row.TitleText = ref(title);
    open.onClick.AddListener([handle = ref(row)] {
        if (auto* r = handle.get()) r->Select();
    });
}

}  // namespace

// Builds bottom-up: the shared behaviours first, then the panels in index order, then the windows
// over them. Later steps use handles that earlier ones set, so moving a block can leave it reading
// an empty handle.
void BuildLoginScene(engine::World& world) {
    GameObject& canvas = ui::CreateCanvas(world, kLoginScene);
    kx_Veyra& veyra = canvas.AddComponent<kx_Veyra>();
    auto& ban = canvas.AddComponent<kx_BanSystem>();
    veyra.Ban = ref(ban);
    engine::Handle<kx_Veyra> login = ref(veyra);
    // Makes a click action for a panel number. The handle and the number are captured by value,
    // because the action runs long after this function has returned.
    auto open = [login](int panelIndex) {
        return [login, panelIndex] {
            if (auto* v = login.get()) v->ChangePanel(panelIndex);
        };
    };

    Column top{canvas, 520.0f};
    veyra.LogText = ref(label(top, "Log"));

    // The position of a name here is the number given to ChangePanel, so open(5) leads to
    // "SignUp". Adding or moving a name means changing the open calls and the panels[] indices
    // below as well.
    const char* names[] = {"SignIn", "ChangePassword", "NotActive", "SignedIn", "Registered",
                           "SignUp", "ForgotPassword", "ResetKey",  "NickName", "Blocked"};
    std::vector<GameObject*> panels;
    for (const char* n : names) {
        // The list is still empty only while the first panel is made, so "SignIn" starts visible
        // and the other nine start hidden.
        panels.push_back(&panel(canvas, n, panels.empty()));
        veyra.Panels.emplace_back(panels.back());
    }

    // 0: the sign-in form.
    {
        Column c{*panels[0]};
        auto& form = panels[0]->AddComponent<kx_SignIn>();
        form.Login = login;
        form.UserNameInput = ref(field(c, "UserName", R::kMaxNameLength));
        form.PasswordInput = ref(field(c, "Password", R::kMaxPasswordLength, Content::Password));
        form.RememberToggle = ref(toggle(c, "Remember", "Remember me"));
        button(c, "SignIn", "Sign In", on(form, &kx_SignIn::SignIn));
        button(c, "Register", "Create account", open(5));
        button(c, "Forgot", "Forgot password?", open(6));
        // The handle is to the button's object, not to the button, because it is the object that
        // is switched on and off. It starts hidden, and the blocked sign-in panel shares this same
        // handle.
        veyra.GuestButton = ref(
            button(c, "Guest", "Play as guest", on(veyra, &kx_Veyra::PlayAsGuest)).gameObject());
        veyra.GuestButton->SetActive(false);
        auto& google = button(c, "Google", "Sign in with Google", {});
        // This behaviour sits on the button's own object, so the button must exist before the
        // click can be bound to it.
        auto& auth = google.gameObject().AddComponent<kx_AuthButton>();
        auth.authenticationType = AuthenticationType::Google;
        google.onClick.AddListener(on(auth, &kx_AuthButton::Authenticate));
        // The signed-in panel dereferences this handle when it is built, so panel 0 has to be
        // finished before panel 3.
        veyra.SignIn = ref(form);
    }
    // 1: the password change.
    {
        Column c{*panels[1]};
        auto& change = panels[1]->AddComponent<kx_ChangePassword>();
        change.Login = login;
        change.PasswordInput = ref(field(c, "Password", R::kMaxPasswordLength, Content::Password));
        change.NewPasswordInput =
            ref(field(c, "NewPassword", R::kMaxPasswordLength, Content::Password));
        change.ConfirmPasswordInput =
            ref(field(c, "ConfirmPassword", R::kMaxPasswordLength, Content::Password));
        button(c, "Change", "Change password", on(change, &kx_ChangePassword::Change));
        // Back leads to the signed-in panel, not to the sign-in form, because that is where the
        // button opening this panel is.
        button(c, "Back", "Back", open(3));
    }
    // 2: the account waits for its e-mail verification.
    {
        Column c{*panels[2]};
        label(c, "Message", "Open the link we mailed you to activate your account.");
        button(c, "Back", "Back", open(0));
    }
    // 3: signed in.
    auto& support = canvas.AddComponent<kx_UserSupport>();
    // The ranking and support behaviours are added ahead of their windows because the signed-in
    // panel binds buttons to them. Their window handles are filled in further down, before the
    // function returns.
    auto& ranking = canvas.AddComponent<kx_RankingPro>();
    {
        Column c{*panels[3]};
        veyra.LoginSuccessText = ref(label(c, "Welcome"));
        // The player's figures on this panel belong to the behaviour of the sign-in form, although
        // that behaviour sits on panel 0. It reaches these labels through handles.
        kx_SignIn& form = *veyra.SignIn;
        form.KillStatic = ref(label(c, "Kills"));
        form.Deathstatic = ref(label(c, "Deaths"));
        form.ScoreStatic = ref(label(c, "Score"));
        form.PlayTimeStatic = ref(label(c, "PlayTime"));
        form.CoinsText = ref(label(c, "Coins"));
        form.ClanNameText = ref(label(c, "Clan"));
        button(c, "Continue", "Continue", on(veyra, &kx_Veyra::Continue));
        form.changePassButton = ref(button(c, "ChangePassword", "Change password", open(1)));
        veyra.AdminPanelButon =
            ref(button(c, "AdminPanel", "Administration", on(veyra, &kx_Veyra::LoadAdminPanel))
                    .gameObject());
        veyra.ClanButton =
            ref(button(c, "Clans", "Clans", on(veyra, &kx_Veyra::LoadClanMenu)).gameObject());
        // Both buttons start hidden, and nothing in this function shows them again. Code that
        // should offer them has to switch their objects on through the handles in kx_Veyra.
        veyra.AdminPanelButon->SetActive(false);
        veyra.ClanButton->SetActive(false);
        button(c, "Ranking", "Ranking", on(ranking, &kx_RankingPro::Open));
        button(c, "Support", "Support", on(support, &kx_UserSupport::Show));
        button(c, "SignOut", "Sign out", on(veyra, &kx_Veyra::SignOut));
    }
    // 4: registered.
    {
        Column c{*panels[4]};
        label(c, "Message", "Check your e-mail for the activation link.");
        button(c, "SignIn", "Sign In", open(0));
    }
    // 5: the registration form.
    {
        Column c{*panels[5]};
        auto& signUp = panels[5]->AddComponent<kx_SignUp>();
        signUp.Login = login;
        signUp.UserNameInput = ref(field(c, "UserName", R::kMaxNameLength));
        signUp.NickNameInput = ref(field(c, "NickName", R::kMaxNameLength));
        signUp.PasswordInput = ref(field(c, "Password", R::kMaxPasswordLength, Content::Password));
        signUp.RePasswordInput =
            ref(field(c, "RePassword", R::kMaxPasswordLength, Content::Password));
        signUp.EmailInput = ref(field(c, "Email", R::kMaxEmailLength, Content::EmailAddress));
        button(c, "SignUp", "Sign Up", on(signUp, &kx_SignUp::SignUp));
        button(c, "Back", "Back", open(0));
    }
    // 6 and 7: the forgotten password.
    auto& reset = panels[6]->AddComponent<kx_ResetPassword>();
    // One behaviour on panel 6 serves both steps. The name and e-mail fields are on panel 6 and
    // the key and new password fields on panel 7, so the second step can still reach what was
    // typed in the first.
    reset.Login = login;
    {
        Column c{*panels[6]};
        reset.UsernameInput = ref(field(c, "UserName", R::kMaxNameLength));
        reset.EmailInput = ref(field(c, "Email", R::kMaxEmailLength, Content::EmailAddress));
        button(c, "Send", "Send reset key", on(reset, &kx_ResetPassword::SendEmail));
        button(c, "Back", "Back", open(0));
    }
    {
        Column c{*panels[7]};
        reset.KeyInput = ref(field(c, "Key", 64));
        reset.NewPassInput = ref(field(c, "NewPassword", R::kMaxPasswordLength, Content::Password));
        reset.ReNewPassInput =
            ref(field(c, "RePassword", R::kMaxPasswordLength, Content::Password));
        button(c, "Reset", "Set new password", on(reset, &kx_ResetPassword::ChangePassword));
        button(c, "Back", "Back", open(0));
    }
    // 8: the nickname of a provider account.
    {
        Column c{*panels[8]};
        auto& nick = panels[8]->AddComponent<kx_NickNamePanel>();
        nick.descriptionText = ref(label(c, "Description", "Choose your nickname"));
        nick.NickNameInput = ref(field(c, "NickName", R::kMaxNameLength));
        button(c, "Set", "Continue", on(nick, &kx_NickNamePanel::Set));
        // The login behaviour keeps a handle to this form, so it can reach it without searching
        // the panels.
        veyra.NickNamePanel = ref(nick);
    }
    // 9: the blocked sign-in.
    {
        Column c{*panels[9]};
        auto& block = panels[9]->AddComponent<kx_LoginBlockScreen>();
        label(c, "Message", "Too many wrong passwords. Try again in:");
        block.CountdownText = ref(label(c, "Countdown"));
        block.SignInButton = ref(button(c, "SignIn", "Sign In", open(0)));
        // This is the guest button of panel 0, not a copy: switching it through either handle
        // changes the same object. It is set while panel 0 is built, which must therefore come
        // first.
        block.GuestButton = veyra.GuestButton;
    }

    // The windows over the panels.
    ui::Text* text = nullptr;
    GameObject& loading = window(canvas, "Loading", &text);
    auto& loadingWindow = loading.AddComponent<kx_VeyraLoadingWindow>();
    // The behaviour sits on the very object it controls as its window, and that object starts
    // inactive. Whoever shows it goes through the handle, not through a search of active objects.
    loadingWindow.Window = ref(loading);
    loadingWindow.Text = ref(*text);
    veyra.LoadingWindow = ref(loadingWindow);
    veyra.LoadingUI = ref(panel(canvas, "Busy"));
    GameObject& noConnection =
        window(canvas, "NoConnection", nullptr, "No connection with the server.");
    {
        // A second column on the same window: the text ends at 76 and this one starts at 60, so
        // the Retry button is centred at 38 without touching the text.
        Column c{noConnection, 60.0f};
        button(c, "Retry", "Retry", on(veyra, &kx_Veyra::InitProccess));
    }
    veyra.noConnectionUI = ref(noConnection);
    veyra.OutdatedUI =
        ref(window(canvas, "Outdated", nullptr, "A new version of the game is available."));
    veyra.TermsAndConditions = ref(window(canvas, "Terms", nullptr, "Terms and conditions"));
    // The shared text pointer is overwritten here. The loading window has already stored its text
    // as a handle, so it keeps its own label.
    GameObject& banned = window(canvas, "Banned", &text);
    ban.BannedUI = ref(banned);
    ban.BannedText = ref(*text);

    // The ranking window.
    GameObject& rankingWindow = panel(canvas, "Ranking");
    {
        Column c{rankingWindow};
        label(c, "Title", "Best players");
        // The rows get a container of their own, apart from the title and the Close button. It is
        // created without the panel helper, which would switch it off and keep the rows hidden
        // even with the window open.
        ranking.RankingPanel = ref(ui::CreatePanel(rankingWindow, "Rows"));
        ranking.Content = ref(rankingWindow);
        ranking.FetchOnStart = false;  // the ranking needs a signed-in player
        // Must match the name given to the prefab registry in RegisterAccountScenes, since a
        // string is the only link between the two.
        ranking.RankingUIPrefab = "RankingRow";
        button(c, "Close", "Close", [w = ref(rankingWindow)] {
            if (auto* g = w.get()) g->SetActive(false);
        });
    }

    // The support window slides in from the side.
    GameObject& supportWindow = ui::CreatePanel(canvas, "Support");
    {
        auto* rect = supportWindow.GetComponent<ui::RectTransform>();
        // The window is placed, not stretched, with its starting x read from WindowSize. A
        // different WindowSize has to be set before this line, or the window starts in the wrong
        // place.
        rect->place({support.WindowSize, 0.0f}, {480.0f, 640.0f});
        support.WindowTransform = engine::Handle<ui::RectTransform>(rect);
        support.Veyra = login;
        Column c{supportWindow};
        support.TitleInput = ref(field(c, "Title", R::kMaxTicketTitle));
        support.ContentInput = ref(field(c, "Content", R::kMaxTicketContent));
        support.SummitButton =
            ref(button(c, "Submit", "Send ticket", on(support, &kx_UserSupport::Send)));
        GameObject& reply = panel(supportWindow, "Ticket");
        // The form above ends at 152: three widgets of 44 with gaps of 8, counted from 300. The
        // reply starts at 0 and so stays below the form when it is shown.
        Column r{reply, 0.0f};
        support.MessageText = ref(label(r, "Message"));
        support.ReplyText = ref(label(r, "Reply"));
        support.CloseButton =
            ref(button(r, "Close", "Close ticket", on(support, &kx_UserSupport::CloseTicket)));
        support.ReplyWindow = ref(reply);
        support.Loading = ref(panel(supportWindow, "Sending"));
        support.LoginBlock =
            ref(window(supportWindow, "SignInFirst", nullptr, "Sign in to write to the support."));
    }

    // The cover that fades out at start and in before a scene move.
    GameObject& fade = panel(canvas, "Fade", true);
    ui::Image& cover = ui::CreateWidget<ui::Image>(fade, "Cover");
    cover.rectTransform()->stretch();
    cover.color = engine::Color::black();
    // The cover lies over the full canvas even when it is transparent, so it must not take clicks
    // meant for the widgets under it. The group below is switched off for the same reason.
    cover.raycastTarget = false;
    // The group sits on the cover's parent, so one alpha value fades everything under it.
    veyra.FadeAlpha = ref(fade.AddComponent<ui::CanvasGroup>());
    veyra.FadeAlpha->blocksRaycasts = false;
}

void BuildAdminPanelScene(engine::World& world) {
    GameObject& canvas = ui::CreateCanvas(world, kAdminPanelScene);
    auto& adminPanel = canvas.AddComponent<Korvo::Veyra::kx_AdminUserPanel>();
    auto& ops = canvas.AddComponent<Korvo::Veyra::kx_AdminOperations>();
    // Coin operations are a separate behaviour and reach the staff panel through this handle.
    ops.Panel = ref(adminPanel);
    engine::Handle<Korvo::Veyra::kx_AdminUserPanel> admin = ref(adminPanel);

    Column c{canvas, 520.0f};
    adminPanel.LogText = ref(label(c, "Log"));
    adminPanel.SearchInput = ref(field(c, "Search", R::kMaxNameLength));
    button(c, "Find", "Find", on(adminPanel, &Korvo::Veyra::kx_AdminUserPanel::Search));
    adminPanel.UserNameText = ref(label(c, "Name"));
    adminPanel.KillsText = ref(label(c, "Kills"));
    adminPanel.DeathsText = ref(label(c, "Deaths"));
    adminPanel.ScoreText = ref(label(c, "Score"));
    adminPanel.IPText = ref(label(c, "IP"));
    adminPanel.StatusText = ref(label(c, "Status"));
    adminPanel.PlayTimeText = ref(label(c, "PlayTime"));
    adminPanel.coinsText = ref(label(c, "Coins"));
    adminPanel.dateText = ref(label(c, "Date"));
    adminPanel.ReasonText = ref(field(c, "Reason", 200));
    // The reason field and the Ban and Restore buttons go into one list, so the panel can treat
    // them as a group. A new control for bans belongs in it too.
    adminPanel.BanUI.emplace_back(&adminPanel.ReasonText->gameObject());
    adminPanel.BanUI.emplace_back(
        &button(c, "Ban", "Ban", on(adminPanel, &Korvo::Veyra::kx_AdminUserPanel::Ban))
             .gameObject());
    adminPanel.BanUI.emplace_back(
        &button(c, "Restore", "Restore", on(adminPanel, &Korvo::Veyra::kx_AdminUserPanel::UnBan))
             .gameObject());
    const char* roles[] = {"Normal user", "Admin", "Moderator", "Banned"};
    // The index is both the position in StatusButtons and the number sent to ChangeStatus, so the
    // order of the role names matters: "Moderator" sends 2. The lambda copies the number, which
    // gives each button its own. The bound must follow the length of the array.
    for (int role = 0; role < 4; ++role) {
        adminPanel.StatusButtons.push_back(
            ref(button(c, "Role" + std::to_string(role), roles[role], [admin, role] {
                if (auto* a = admin.get()) a->ChangeStatus(role);
            })));
    }
    // Created before the buttons because the Coins button captures its handle. It starts hidden,
    // and that button is what opens it.
    GameObject& coins = panel(canvas, "CoinsEditor");
    adminPanel.opButtons.emplace_back(
        &button(c, "ResetStats", "Reset statistics",
                on(adminPanel, &Korvo::Veyra::kx_AdminUserPanel::ResetStatsOfCurrentUser))
             .gameObject());
    adminPanel.opButtons.emplace_back(&button(c, "EditCoins", "Coins", [h = ref(coins)] {
                                           if (auto* g = h.get()) g->SetActive(true);
                                       }).gameObject());
    {
        Column k{coins, 0.0f};
        // Nine characters keep the amount within a 32-bit int: the largest entry, 999999999, is
        // below 2147483647. A tenth digit could exceed it.
        ops.coinsInputField = ref(field(k, "Amount", 9, Content::IntegerNumber));
        engine::Handle<Korvo::Veyra::kx_AdminOperations> o = ref(ops);
        // UpdateCoins takes a parameter, so the usual binding helper does not fit. The lambda
        // makes the same check of the handle and passes true to add or false to deduct.
        button(k, "Add", "Add coins", [o] {
            if (auto* p = o.get()) p->UpdateCoins(true);
        });
        button(k, "Deduct", "Deduct coins", [o] {
            if (auto* p = o.get()) p->UpdateCoins(false);
        });
    }
    adminPanel.LoadingUI = ref(panel(canvas, "Busy"));
    button(c, "Back", "Back", [admin] {
        if (auto* a = admin.get()) a->LoadLevel(kLoginScene);
    });

    ui::Text* text = nullptr;
    GameObject& confirm = window(canvas, "Confirm", &text);
    auto& confirmation = confirm.AddComponent<kx_ConfirmationWindow>();
    confirmation.Window = ref(confirm);
    confirmation.Text = ref(*text);
    {
        // Starts below the window's text: Yes is centred at 38 and No at -14.
        Column k{confirm, 60.0f};
        button(k, "Yes", "Yes", on(confirmation, &kx_ConfirmationWindow::Yes));
        button(k, "No", "No", on(confirmation, &kx_ConfirmationWindow::No));
    }
    adminPanel.confirmationWindow = ref(confirmation);

    // The figures and the tickets start visible, unlike the coin editor and the confirmation
    // window, because no button here opens them.
    GameObject& figuresPanel = panel(canvas, "Figures", true);
    {
        auto& figures = figuresPanel.AddComponent<kx_DataBaseStatictics>();
        Column k{figuresPanel, 520.0f};
        figures.PlayersCountText = ref(label(k, "Players"));
        figures.LastPlayersCountText = ref(label(k, "LastPlayers"));
        figures.BanPlayersCountText = ref(label(k, "Banned"));
        figures.GamePlayTimeText = ref(label(k, "PlayTime"));
        button(k, "Refresh", "Refresh", on(figures, &kx_DataBaseStatictics::GetDataBaseStats));
    }

    GameObject& ticketsPanel = panel(canvas, "Tickets", true);
    {
        auto& tickets = ticketsPanel.AddComponent<kx_SupportTicketManager>();
        Column k{ticketsPanel, 0.0f};
        button(k, "Load", "Load tickets", on(tickets, &kx_SupportTicketManager::LoadTickets));
        tickets.TicketsPanel = ref(ui::CreatePanel(ticketsPanel, "Rows"));
        tickets.TitleText = ref(label(k, "Title"));
        tickets.MessageText = ref(label(k, "Message"));
        tickets.NameText = ref(label(k, "User"));
        tickets.ReplyInput = ref(field(k, "Reply", R::kMaxTicketContent));
        button(k, "Send", "Send reply", on(tickets, &kx_SupportTicketManager::Reply));
    }
}

// Builds nothing: it only ties names to builder functions. It has to run before a scene is loaded
// or a row is instantiated by one of these names.
void RegisterAccountScenes() {
    engine::SceneRegistry::add(kLoginScene, BuildLoginScene);
    engine::SceneRegistry::add(kAdminPanelScene, BuildAdminPanelScene);
    engine::PrefabRegistry::add("RankingRow", buildRankingRow);
    engine::PrefabRegistry::add("SupportTicketRow", buildTicketRow);
}

}  // namespace game
