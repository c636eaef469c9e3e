// The staff panel.
#include "account/kx_admin_user_panel.h"

#include "account/kx_data_base.h"
#include "account/veyra_answers.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace Korvo::Veyra {
namespace {
// Runs the staff panel: Search fetches one account into CurrentUser, and the ban, restore, role
// and reset actions work on that record. An action checks its rules, asks through Confirm, checks
// again that a user is there and no request runs, and then posts. On success its handler changes
// CurrentUser and redraws the panel. SetBusy sets isRequesting before a post and clears it when
// the answer arrives. Ban, UnBan and ChangeStatus share sendAdmin and answered, while Search and
// the statistics reset handle their answers themselves.
engine::WorldLocal<engine::Handle<kx_AdminUserPanel>> s_instance;
using Status = LoginUserInfo::Status;
bool isStaff(Status s) { return s == Status::Admin || s == Status::Moderator; }
}  // namespace

// Gives null without a current world, or when the scene holds no panel. Awake normally fills the
// cached handle; if it is empty, the scene is searched, so a destroyed panel can be replaced by a
// new one.
kx_AdminUserPanel* kx_AdminUserPanel::Instance() {
    if (!engine::World::current()) return nullptr;
    auto& cached = *s_instance;
    if (!cached) cached = engine::FindObjectOfType<kx_AdminUserPanel>();
    return cached.get();
}

const char* kx_AdminUserPanel::RoleName(Status role) {
    switch (role) {
        case Status::NormalUser:
            return "NormalUser";
        case Status::Admin:
            return "Admin";
        case Status::Moderator:
            return "Moderator";
        case Status::Banned:
            return "Banned";
    }
    // Reached only by a value that none of the cases names, such as a number cast to Status.
    return "NormalUser";
}

void kx_AdminUserPanel::Awake() { *s_instance = engine::Handle<kx_AdminUserPanel>(this); }

void kx_AdminUserPanel::Start() {
    // All controls start hidden, because until Search brings an account there is nothing to act
    // on.
    for (auto& b : BanUI) VeyraUI::SetActive(b, false);
    showRoleButtons(false, Status::NormalUser);
    for (auto& o : opButtons) VeyraUI::SetActive(o, false);
    VeyraUI::SetActive(LoadingUI, false);
    // The scene is for staff only, whoever loads it.
    if (!kx_DataBase::IsUserLogged() || !isStaff(signedInRole())) {
        engine::Log::Warning("The administration panel is for staff accounts only.");
        LoadLevel("Login");
    }
}

// Without a data object or a signed-in user the answer is NormalUser, so the role checks that use
// it refuse.
Status kx_AdminUserPanel::signedInRole() const {
    kx_DataBase* db = DataBase();
    return db && kx_DataBase::IsUserLogged() ? db->LocalUser.UserStatus : Status::NormalUser;
}

// The flag and the loading sign change together. Each SetBusy(true) needs a SetBusy(false) when
// the answer arrives; otherwise isRequesting stays set and the later actions return early.
// kx_AdminOperations uses the same pair.
void kx_AdminUserPanel::SetBusy(bool busy) {
    isRequesting = busy;
    VeyraUI::SetActive(LoadingUI, busy);
}

void kx_AdminUserPanel::LoadLevel(const std::string& scene) { kx_DataBaseUtils::LoadLevel(scene); }

void kx_AdminUserPanel::Confirm(std::string_view question, std::function<void()> onYes) {
    // The action may run inside this call or long after it, when the window gets its "yes".
    // Callers therefore capture what must not change and test CurrentUser and isRequesting again
    // inside the action.
    if (kx_ConfirmationWindow* w = confirmationWindow.get())
        w->Ask(question, std::move(onYes));
    else
        onYes();
}

// The ban controls (0, 1) for an account in play, the restore control (2) for a banned one.
void kx_AdminUserPanel::showBanControls(bool banned) {
    // For a banned account index 0 gives false == true, so it is hidden, and index 2 gives true ==
    // true, so it is shown. For an account in play both results turn round.
    for (std::size_t i = 0; i < BanUI.size(); ++i) VeyraUI::SetActive(BanUI[i], (i == 2) == banned);
}

void kx_AdminUserPanel::showRoleButtons(bool shown, Status current) {
    for (std::size_t i = 0; i < StatusButtons.size(); ++i) {
        VeyraUI::SetButtonActive(StatusButtons[i], shown);
        // A button's index is its role number, so the button of the role the account already has
        // is the one that can't be pressed. With a status of value 2, button 2 is locked and the
        // others stay usable.
        VeyraUI::SetInteractable(StatusButtons[i],
                                 static_cast<int>(i) != static_cast<int>(current));
    }
}

// Tells sendAdmin whether the success handler may run: true only when the request had no error and
// the backend reported Success. An error shows its error text, a refusal shows the backend's own
// text. Busy is cleared first, so no outcome leaves the panel locked.
bool kx_AdminUserPanel::answered(VeyraResult& r) {
    SetBusy(false);
    if (r.isError()) {
        r.PrintError();
        SetLog("Error: " + r.error);
    } else if (r.resultState != VeyraResult::Status::Success) {
        r.Print(true);
        SetLog(r.Text);
    }
    // Whatever the answer, the role buttons can be used again.
    if (CurrentUser && CurrentUser->UserStatus != Status::Banned)
        showRoleButtons(true, CurrentUser->UserStatus);
    return !r.isError() && r.resultState == VeyraResult::Status::Success;
}

void kx_AdminUserPanel::Search() {
    const std::string name = VeyraUI::TextOf(SearchInput);
    if (name.empty() || isRequesting) return;
    SetBusy(true);
    http::Form form = CreateForm(FormHashParm::ID, true);
    kx_DataBaseUtils::AddSecureField(form, "name", name);
    kx_DataBaseUtils::AddSecureField(form, "type", 4);
    // The hash is made from the same name that is sent, so both have to come from one string.
    kx_DataBaseUtils::AddSecureField(form, "hash", kx_DataBaseUtils::CreateSecretHash(name));
    WebRequest().POST(GetURL(URLType::Admin), form, [this](VeyraResult& r) {
        SetBusy(false);
        if (r.isError()) {
            r.PrintError();
            SetLog("Error: " + r.error);
            return;
        }
        std::string why;
        // Lookup gives either a record or the reason in why. On failure the account fetched before
        // stays in CurrentUser and on screen.
        auto user = VeyraAnswers::Lookup(r.RawTextReadable, &why);
        if (!user) {
            engine::Log::Warning(why);
            SetLog(why);
            return;
        }
        CurrentUser = std::move(*user);
        ShowUserInfo();
        SetLog("information obtained.");
        const bool banned = CurrentUser->UserStatus == Status::Banned;
        showBanControls(banned);
        // A banned account gets no role buttons; its way back is the restore control, which leads
        // to UnBan.
        if (banned) {
            showRoleButtons(false, Status::Banned);
        } else {
            showRoleButtons(true, CurrentUser->UserStatus);
            for (auto& o : opButtons) VeyraUI::SetActive(o, true);
        }
    });
}

void kx_AdminUserPanel::ShowUserInfo(const LoginUserInfo* user) {
    // Null means the fetched account. Passing a record shows that one without changing
    // CurrentUser; with neither, the texts stay as they are.
    if (!user) user = CurrentUser ? &*CurrentUser : nullptr;
    if (!user) return;
    VeyraUI::SetText(UserNameText, engine::Format("<b>Name:</b> {0}", user->NickName));
    VeyraUI::SetText(KillsText, engine::Format("<b>Kills:</b> {0}", user->Kills));
    VeyraUI::SetText(DeathsText, engine::Format("<b>Deaths:</b> {0}", user->Deaths));
    VeyraUI::SetText(ScoreText, engine::Format("<b>Score:</b> {0}", user->Score));
    VeyraUI::SetText(IPText, engine::Format("<b>IP:</b> {0}", user->IP));
    VeyraUI::SetText(StatusText, engine::Format("<b>Status:</b> {0}", RoleName(user->UserStatus)));
    VeyraUI::SetText(
        PlayTimeText,
        engine::Format("<b>Play Time:</b> {0}",
                       kx_DataBaseUtils::TimeFormat(static_cast<float>(user->PlayTime))));
    VeyraUI::SetText(coinsText, engine::Format("<b>Coins:</b> {0}", user->Coins));
    VeyraUI::SetText(dateText, "<b>Register Date:</b> " + user->UserDate());
}

void kx_AdminUserPanel::sendAdmin(http::Form form, std::function<void(VeyraResult&)> onSuccess) {
    SetBusy(true);
    // The success handler runs after answered has cleared the busy state and drawn the role
    // buttons for the old status, so it must store the new status and draw the controls again
    // itself.
    WebRequest().POST(GetURL(URLType::Admin), form, [this, onSuccess](VeyraResult& r) {
        if (answered(r)) onSuccess(r);
    });
}

// The refusals come in order: a Moderator can be banned only by an Admin, an Admin by nobody, and
// nobody can ban their own account. So a Moderator acting on another Moderator stops at the first
// rule, while an Admin acting on a Moderator gets as far as the reason check. SetLog returns
// nothing, which lets each refusal show its text and leave in one statement.
void kx_AdminUserPanel::Ban() {
    if (!HasUserFetched()) return SetLog("Don't have any user to ban");
    const Status me = signedInRole();
    const Status target = CurrentUser->UserStatus;
    if (target == Status::Moderator && me != Status::Admin)
        return SetLog("You have to be logged as Admin to ban a Moderator.");
    if (target == Status::Admin) return SetLog("Admins can't be banned.");
    kx_DataBase* db = DataBase();
    if (db && db->LocalUser.LoginName == CurrentUser->LoginName)
        return SetLog("You can't ban yourself.");
    const std::string reason = VeyraUI::TextOf(ReasonText);
    if (reason.empty()) {
        engine::Log::Info("Need have an reason to ban, no?");
        return SetLog("Write an reason to ban this user.");
    }
    if (isRequesting) return;
    // The reason is captured as a copy, so what is sent is the text that was there when the
    // question was asked, even if the field is edited while the window is open.
    Confirm("Ban " + CurrentUser->NickName + "?", [this, reason] {
        if (!HasUserFetched() || isRequesting) return;
        kx_DataBase* db = DataBase();
        std::string author = db && kx_DataBase::IsUserLogged() ? db->LocalUser.NickName : "";
        // With nobody signed in, or with an empty nickname, the ban is signed "Admin", so the
        // author field is not sent empty.
        if (author.empty()) author = "Admin";
        engine::Log::Info("Set author: " + author);
        const std::string login = CurrentUser->LoginName;
        http::Form form;
        form.AddField("name", login);
        form.AddField("data", reason);
        form.AddField("ip", CurrentUser->IP);
        form.AddField("author", author);
        // The type field selects the operation at the Admin URL. In this class 1 bans, 2 restores,
        // 3 changes the role, 4 looks an account up and 5 resets the statistics.
        form.AddField("type", 1);
        form.AddField("hash", kx_DataBaseUtils::CreateSecretHash(login));
        sendAdmin(form, [this](VeyraResult&) {
            // The local record changes only here, after the backend has accepted the ban, so a
            // refused ban leaves the old status on screen.
            CurrentUser->UserStatus = Status::Banned;
            ShowUserInfo();
            SetLog("Player banned.");
            showBanControls(true);
            showRoleButtons(false, Status::Banned);
        });
    });
}

// Works only on a banned account and otherwise returns without a message. After the restore the
// account is held as NormalUser, whatever role it had before the ban; a staff role has to be given
// again through ChangeStatus.
void kx_AdminUserPanel::UnBan() {
    if (!HasUserFetched() || CurrentUser->UserStatus != Status::Banned || isRequesting) return;
    Confirm("Restore " + CurrentUser->NickName + " account?", [this] {
        if (!HasUserFetched() || isRequesting) return;
        const std::string login = CurrentUser->LoginName;
        http::Form form;
        form.AddField("name", login);
        form.AddField("type", 2);
        form.AddField("hash", kx_DataBaseUtils::CreateSecretHash(login));
        sendAdmin(form, [this](VeyraResult&) {
            CurrentUser->UserStatus = Status::NormalUser;
            ShowUserInfo();
            SetLog("Player account restored");
            showBanControls(false);
            showRoleButtons(true, Status::NormalUser);
            // Search does not switch these on for a banned account, so they have to appear here
            // once it is restored.
            for (auto& o : opButtons) VeyraUI::SetActive(o, true);
        });
    });
}

void kx_AdminUserPanel::ChangeStatus(int newstatus) {
    // The number is checked before the cast, so -1 or 4 ends here and never becomes a Status.
    if (!HasUserFetched() || newstatus < 0 || newstatus > 3) return;
    const auto next = static_cast<Status>(newstatus);
    // A ban through the role buttons is a ban, with every rule of one.
    if (next == Status::Banned) return Ban();
    const Status me = signedInRole();
    kx_DataBase* db = DataBase();
    if (db && db->LocalUser.LoginName == CurrentUser->LoginName)
        return SetLog("You can't change your own role.");
    if (CurrentUser->UserStatus == Status::Admin && me != Status::Admin)
        return SetLog("Only Admins can change an Admin's account.");
    // Raising someone takes an Admin: a Moderator who picks Admin or Moderator for an ordinary
    // user stops here.
    if ((next == Status::Admin || next == Status::Moderator) && me != Status::Admin)
        return SetLog("Only Admins can rise other Admins or Moderators.");
    if (isRequesting) return;
    Confirm("Change account role?", [this, newstatus, next] {
        if (!HasUserFetched() || isRequesting) return;
        // Locked while the request runs. On a refusal answered opens them again for the unchanged
        // role; on success the handler draws them for the new one.
        for (auto& b : StatusButtons) VeyraUI::SetInteractable(b, false);
        const std::string login = CurrentUser->LoginName;
        http::Form form;
        form.AddField("name", login);
        form.AddField("type", 3);
        form.AddField("data", newstatus);
        form.AddField("hash", kx_DataBaseUtils::CreateSecretHash(login));
        sendAdmin(form, [this, next](VeyraResult&) {
            CurrentUser->UserStatus = next;
            ShowUserInfo();
            SetLog("Player role changed.");
            showRoleButtons(true, next);
        });
    });
}

// This reset goes by account ID, unlike the ban and role requests, which go by login name. The ID
// is sent in the name field, and the hash is made from that same string.
void kx_AdminUserPanel::ResetStatsOfCurrentUser() {
    if (!HasUserFetched() || CurrentUser->NickName.empty()) {
        engine::Log::Warning("There's not user selected.");
        return;
    }
    if (isRequesting) return;
    Confirm("Reset user statistics?", [this] {
        if (!HasUserFetched() || isRequesting) return;
        const std::string id = std::to_string(CurrentUser->ID);
        http::Form form = CreateForm(FormHashParm::ID, false);
        kx_DataBaseUtils::AddSecureField(form, "name", id);
        kx_DataBaseUtils::AddSecureField(form, "type", 5);
        // Sent as the protocol has it; the backend zeroes the four statistics itself.
        kx_DataBaseUtils::AddSecureField(form, "unsafe", "kills=0,deaths=0,score=0,playtime=0");
        kx_DataBaseUtils::AddSecureField(form, "hash", kx_DataBaseUtils::CreateSecretHash(id));
        SetBusy(true);
        WebRequest().POST(GetURL(URLType::Admin), form, [this](VeyraResult& r) {
            SetBusy(false);
            if (r.isError()) {
                r.PrintError();
                SetLog("Error: " + r.error);
                return;
            }
            // Success is recognised here by the word "done" in the text, not by resultState, which
            // is why this request does not go through sendAdmin.
            if (r.Text.find("done") == std::string::npos) {
                r.Print(true);
                SetLog(r.Text);
                return;
            }
            // The local copy is set to the values the request asked for, so the panel is right
            // without another Search.
            CurrentUser->Kills = CurrentUser->Deaths = CurrentUser->Score = 0;
            CurrentUser->PlayTime = 0;
            ShowUserInfo();
            SetLog("Player stats updated.");
        });
    });
}

}  // namespace Korvo::Veyra
