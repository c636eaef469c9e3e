// The sign-in scene's controller.
#include "account/kx_veyra.h"

#include <algorithm>
#include <optional>

#include "account/kx_ban_system.h"
#include "account/kx_clan_sign_in.h"
#include "account/kx_data_base.h"
#include "account/kx_nick_name_panel.h"
#include "account/kx_sign_in.h"
#include "account/kx_veyra_loading_window.h"
#include "account/kx_veyra_security.h"
#include "account/veyra_answers.h"
#include "core/kx_game_data.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
// Controls the sign-in scene from start-up to the move into the next scene. A coroutine checks
// connection, version, key exchange and bans in turn, and then either restores a remembered
// session or opens the form. Password, provider and remembered sign-ins share one request and one
// answer handler, which sorts out refusals, bans and new provider accounts before the player
// record is handed on. Registration and password forms share a second helper. A single busy flag
// covers both kinds of request; the entry points test it, the helpers only set and clear it.
engine::WorldLocal<engine::Handle<kx_Veyra>> s_instance;
engine::WorldLocal<std::function<void(AuthenticationType)>> s_onRequestAuth;

// Strips spaces and line breaks from both ends but leaves tabs, so " 7\r\n" becomes "7". Backend
// answers need this before they are compared with a version or read as a code.
std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

// Without game data a new account is registered with 0 coins.
int initialCoins() {
    kx_GameData* data = kx_GameData::Instance();
    return data ? data->VirtualCoins.InitialCoins : 0;
}

bool isStaff(LoginUserInfo::Status s) {
    return s == LoginUserInfo::Status::Admin || s == LoginUserInfo::Status::Moderator;
}
}  // namespace

// Hands out a reference to the slot, so a caller can set the handler as well as call it. The slot
// belongs to the current world.
std::function<void(AuthenticationType)>& kx_Veyra::onRequestAuth() { return *s_onRequestAuth; }

// Returns null when no world is current, before the per-world slot is touched. An empty handle is
// filled by a search of the scene, so this also works before Awake has registered the controller.
kx_Veyra* kx_Veyra::Instance() {
    if (!engine::World::current()) return nullptr;
    auto& cached = *s_instance;
    if (!cached) cached = engine::FindObjectOfType<kx_Veyra>();
    return cached.get();
}

void kx_Veyra::Awake() {
    *s_instance = engine::Handle<kx_Veyra>(this);
    // The account data object outlives the scene; made here when this is the first one.
    if (!kx_DataBase::Instance()) kx_DataBase::Create(world());
}

void kx_Veyra::Start() {
    // Taken from the settings once per scene start; wrongCredentials counts it down and refills it
    // when it runs out.
    remaingAttempts = VeyraSettings().maxLoginAttempts;
    if (InitOnStart) InitProccess();
}

void kx_Veyra::OnDestroy() {
    // Cleared only if the slot still points here; another controller may have registered itself in
    // the meantime, and its entry must stay.
    if (s_instance->get() == this) s_instance->reset();
}

void kx_Veyra::Update() {
    engine::ui::CanvasGroup* fade = FadeAlpha.get();
    // Fades at one unit per second, so a full cover clears in one second. It runs only while
    // fading_ is set; sceneMove clears the flag to fade the other way.
    if (fade && fading_ && fade->alpha > 0.0f)
        fade->alpha = std::max(0.0f, fade->alpha - engine::Time::deltaTime());
}

// [SECTION] start sequence

void kx_Veyra::InitProccess() {
    if (!VeyraSettings().PhpHostPath.empty()) StartCoroutine(startSequence());
}

// Each stage that finds a problem ends the routine with co_return, so reaching afterStartChecks
// means that every enabled check has passed. The stages depend on their order: the ban checks need
// the IP address that the start-up answer brings.
engine::Routine kx_Veyra::startSequence() {
    kx_VeyraDataBase& s = VeyraSettings();
    fading_ = true;
    if (engine::ui::CanvasGroup* fade = FadeAlpha.get()) fade->alpha = 1.0f;
    VeyraUI::SetActive(noConnectionUI, false);
    VeyraUI::SetActive(OutdatedUI, false);
    auto noConnection = [this] {
        HideLoading();
        VeyraUI::SetActive(noConnectionUI, true);
    };

    if (s.checkInternetConnection) {
        ShowLoading("Checking connection...");
        // The callback fills the optional and the wait below ends once it has a value. The
        // optional lives in the coroutine's frame, so the captured reference stays valid while the
        // routine is suspended. The later stages wait in the same way.
        std::optional<VeyraResult> probe;
        WebRequest().GET(s.GetConnectivityCheckUrl(), [&probe](VeyraResult& r) { probe = r; });
        co_await engine::WaitUntil{[&probe] { return probe.has_value(); }};
        // An answer other than 200 counts as no connection, even if the request itself went
        // through.
        if (probe->isError() || probe->HTTPCode != 200) {
            noConnection();
            engine::Log::Warning("No Internet: " + std::to_string(probe->HTTPCode));
            co_return;
        }
    }

    ShowLoading("Collecting data base information...\n<size=10>Please wait.</size>");
    co_await engine::WaitForSeconds{0.5f};
    kx_GameData* data = kx_GameData::Instance();
    std::optional<VeyraResult> init;
    WebRequest().GET(GetURL(URLType::Init), [&init](VeyraResult& r) { init = r; });
    co_await engine::WaitUntil{[&init] { return init.has_value(); }};
    if (init->isError()) {
        init->PrintError();
        noConnection();
        co_return;
    }
    // The answer is the player's IP address, a bar, and the backend's version. For "A|1.5" and a
    // line break, bar is 1, currentIP becomes "A" and the version "1.5" after trimming.
    const auto bar = init->Text.find('|');
    if (bar == std::string::npos) {
        // Not the start-up answer (a captive portal, a wrong address): nothing to go on.
        engine::Log::Warning("Unexpected start-up answer: " + init->Text);
        noConnection();
        co_return;
    }
    currentIP = init->Text.substr(0, bar);
    const std::string backendVersion = trimmed(std::string_view(init->Text).substr(bar + 1));
    // The versions must be equal as text, so "1.5" and "1.50" differ. Without game data there is
    // nothing to compare and the check is skipped.
    if (s.CheckGameVersion && data && backendVersion != data->GameVersion) {
        VeyraUI::SetActive(OutdatedUI, true);
        HideLoading();
        engine::Log::Warning(
            engine::Format("Outdated version: {0} - {1}", data->GameVersion, backendVersion));
        co_return;
    }

    if (s.PerToPerEncryption) {
        ShowLoading("Securing connection...");
        // A component already on the object is reused, so running the sequence again doesn't add a
        // second one.
        kx_VeyraSecurity* security = gameObject().GetComponent<kx_VeyraSecurity>();
        if (!security) security = &gameObject().AddComponent<kx_VeyraSecurity>();
        std::optional<std::string> key;
        security->RequestRSAPublicKey([&key](const std::string& k) { key = k; });
        co_await engine::WaitUntil{[&key] { return key.has_value(); }};
        // An empty key is how the request reports failure here; a missing value only means that it
        // is still running.
        if (key->empty()) {
            noConnection();
            co_return;
        }
    }

    if (s.DetectBan && Ban) {
        std::optional<bool> through;
        Ban->VerifyIP(currentIP, [&through](bool ok) { through = ok; });
        co_await engine::WaitUntil{[&through] { return through.has_value(); }};
        if (!*through) {
            HideLoading();
            co_return;
        }
        // Must be emptied before the second request, or the wait below would end at once on the
        // first check's result.
        through.reset();
        Ban->GetBanList(currentIP, [&through](bool ok) { through = ok; });
        co_await engine::WaitUntil{[&through] { return through.has_value(); }};
        if (!*through) {
            HideLoading();
            co_return;
        }
    }
    afterStartChecks();
}

void kx_Veyra::afterStartChecks() {
    // True means that a sign-in request is under way. The loading window then stays up, and
    // onSignInAnswer decides what is shown next.
    if (restoreSession()) return;
    HideLoading();
    // A block set by wrongCredentials is looked up again here, so restarting the scene shows the
    // blocked panel and not the form. The ready event isn't raised in that case.
    if (kx_DataBaseUtils::IsLoginBlocked()) {
        ChangePanel(kBlockedPanel);
        return;
    }
    showReady();
}

void kx_Veyra::showReady() {
    VeyraUI::SetActive(GuestButton, VeyraSettings().allowPlayAsGuest);
    onReady.Invoke();
}

// The remembered value is "{type}:{login}:{session token}"; the token may hold ":" itself.
bool kx_Veyra::restoreSession() {
    if (VeyraSettings().rememberMeBehave != RememberMeBehave::RememberSession) return false;
    const std::string saved = kx_DataBaseUtils::GetRememberCredentials();
    if (saved.empty()) return false;
    const auto first = saved.find(':');
    // No ':' means that the value is a bare user name, saved by the form under the other
    // behaviour. It is deleted and the player signs in by hand.
    if (first == std::string::npos) {
        engine::Log::Info(
            "Resetting saved credentials due they were for a different remember method");
        kx_DataBaseUtils::DeleteRememberCredentials();
        return false;
    }
    // Only the first two colons split the value. For "0:ana:ab:cd", first is 1 and second is 5,
    // which gives the login "ana" and the token "ab:cd".
    const auto second = saved.find(':', first + 1);
    auto type = VeyraAnswers::Integer(std::string_view(saved).substr(0, first));
    // Refuses a missing second colon, a type outside 0 to 4, an empty login ("0::ab") and an empty
    // token ("0:ana:"). The range check must come before the cast to AuthenticationType below.
    if (second == std::string::npos || !type || *type < 0 || *type > 4 || second == first + 1 ||
        second + 1 == saved.size()) {
        engine::Log::Info("Resetting saved credentials: they are not a remembered session");
        kx_DataBaseUtils::DeleteRememberCredentials();
        return false;
    }
    const std::string login = saved.substr(first + 1, second - first - 1);
    const std::string token = saved.substr(second + 1);
    ShowLoading("Authenticating previous session user...");
    if (kx_SignIn* form = SignIn.get()) {
        VeyraUI::SetInput(form->UserNameInput, login);
        if (auto* t = form->RememberToggle.get()) t->SetIsOnWithoutNotify(true);
    }
    // Reset first, so no identity token or nickname from an earlier provider attempt remains. The
    // type set here is copied into the player record when the answer arrives.
    customAuthCredentials = {};
    customAuthCredentials.UserName = login;
    customAuthCredentials.authenticationType = static_cast<AuthenticationType>(*type);
    sendSignIn(login, "", customAuthCredentials.authenticationType, SignInKind::Remembered, token);
    return true;
}

// Deletes the stored value so the next start doesn't try the same refused session, then opens the
// sign-in panel as a start without a session would.
void kx_Veyra::forgetSession(const char* why) {
    engine::Log::Info(why);
    kx_DataBaseUtils::DeleteRememberCredentials();
    HideLoading();
    ChangePanel(kSignInPanel);
    showReady();
}

// [SECTION] sign-in and its answer

void kx_Veyra::Login(const std::string& user, const std::string& pass) {
    if (isRequesting || VeyraSettings().PhpHostPath.empty()) return;
    customAuthCredentials = {};
    customAuthCredentials.UserName = user;
    customAuthCredentials.authenticationType = AuthenticationType::Veyra;
    sendSignIn(user, pass, AuthenticationType::Veyra, SignInKind::Password, "");
}

// A missing id or name, or a request still running, ends the call before the loading window is
// shown, so nothing is left waiting on screen.
void kx_Veyra::Authenticate(const CustomAuthCredentials& credentials) {
    if (credentials.UniqueID.empty() || credentials.UserName.empty() || isRequesting) return;
    ShowLoading(std::string("Authenticating with ") + TypeName(credentials.authenticationType) +
                "...");
    customAuthCredentials = credentials;
    sendSignIn(credentials.UserName, credentials.GetUniquePassword(),
               credentials.authenticationType, SignInKind::Provider, "");
}

// Callers set customAuthCredentials first: the identity token is read from it here, and the
// authentication type when the answer arrives. The busy flag is theirs to check as well.
void kx_Veyra::sendSignIn(const std::string& login, const std::string& password,
                          AuthenticationType type, SignInKind kind, const std::string& bearer) {
    isRequesting = true;
    VeyraUI::SetActive(LoadingUI, true);
    SetLogText("");
    http::Form form = CreateForm(FormHashParm::None, true);
    kx_DataBaseUtils::AddSecureField(form, "name", login);
    // A remembered session signs in with its token in the session header, no password.
    if (kind != SignInKind::Remembered)
        kx_DataBaseUtils::AddSecureField(form, "password", password);
    kx_DataBaseUtils::AddSecureField(form, "appAuth", ProviderName(type));
    if (kind == SignInKind::Provider) form.AddField("idtoken", customAuthCredentials.IdentityToken);
    auto headers = CreateHeaderContainer();
    if (!bearer.empty()) headers["Authorization"] = "Bearer " + bearer;
    // The password travels with the callback because a typed one is kept in memory after success.
    WebRequest().POST(
        GetURL(URLType::Login), form,
        [this, kind, password](VeyraResult& r) { onSignInAnswer(r, kind, password); },
        std::move(headers));
}

void kx_Veyra::endRequest() {
    isRequesting = false;
    VeyraUI::SetActive(LoadingUI, false);
}

// The backend marks success by the word "success" in the readable text. Any other answer goes,
// trimmed, to onOther, or to ErrorType when no handler was given. Transport errors are dealt with
// here and reach neither handler.
void kx_Veyra::sendForm(URLType script, const http::Form& form,
                        std::function<void(VeyraResult&)> onSuccess,
                        std::function<void(const std::string& text)> onOther) {
    isRequesting = true;
    VeyraUI::SetActive(LoadingUI, true);
    WebRequest().POST(GetURL(script), form, [this, onSuccess, onOther](VeyraResult& r) {
        // Comes before the handlers because they may start a request of their own: a new provider
        // account signs in at once through Authenticate, which returns early while the flag is
        // set.
        endRequest();
        if (r.isError()) {
            engine::Log::Error("Error: " + r.error);
            HideLoading();
            SetLogText("Error: " + r.error);
            return;
        }
        if (r.RawTextReadable.find("success") != std::string::npos) return onSuccess(r);
        const std::string text = trimmed(r.Text);
        if (onOther) return onOther(text);
        ErrorType(text);
    });
}

void kx_Veyra::onSignInAnswer(VeyraResult& r, SignInKind kind, const std::string& password) {
    endRequest();
    if (VeyraSettings().FullLogs)
        engine::Log::Info("Login Result: " + VeyraAnswers::Redacted(r.RawTextReadable));
    const bool remembered = kind == SignInKind::Remembered;
    // Tested ahead of the general error branch, since a 401 means something different for each
    // kind: a remembered session is forgotten, a provider sign-in leads to registration, and a
    // typed password costs an attempt.
    if (r.HTTPCode == 401) {
        HideLoading();
        if (remembered) return forgetSession("The remembered session was refused; sign in again.");
        if (kind == SignInKind::Provider) {
            // No account for this provider sign-in yet: make one, with a nickname.
            if (!customAuthCredentials.RequireNickName && !customAuthCredentials.NickName.empty())
                return CreateAccountWithCredentials(customAuthCredentials);
            ChangePanel(kNickNamePanel);
            if (kx_NickNamePanel* panel = NickNamePanel.get()) {
                // The nickname is stored in customAuthCredentials before the account is created,
                // so the sign-in that follows uses the same provider data.
                panel->onSet = [this](const std::string& nick) {
                    customAuthCredentials.NickName = nick;
                    CreateAccountWithCredentials(customAuthCredentials);
                };
            }
            return;
        }
        return wrongCredentials();
    }
    if (r.isError()) {
        r.PrintError();
        HideLoading();
        SetLogText("Error: " + r.error);
        // The stored session is kept here: a transport error says nothing about whether the token
        // is still good, so a later start can try it again.
        if (remembered) {
            ChangePanel(kSignInPanel);
            showReady();
        }
        return;
    }
    if (!VeyraAnswers::IsUtf8(r.RawTextReadable)) {
        engine::Log::Error("The sign-in answer is not UTF-8 text.");
        HideLoading();
        SetLogText("Unknown error: the sign-in answer is malformed.");
        if (remembered) showReady();
        return;
    }
    auto pairs = VeyraAnswers::SignInPairs(r.RawTextReadable);
    // Text that doesn't parse as sign-in pairs is a refusal. A remembered session is dropped; for
    // the others the text is read as an error code.
    if (!pairs) {
        HideLoading();
        if (remembered) return forgetSession("The remembered session was refused; sign in again.");
        return ErrorType(trimmed(r.Text));
    }
    std::string why;
    auto user = LoginUserInfo::FromKeyValues(*pairs, &why);
    if (!user) {
        engine::Log::Error("Malformed sign-in answer: " + why);
        HideLoading();
        SetLogText("Unknown error: the sign-in answer is malformed.");
        if (remembered) showReady();
        return;
    }
    // Moved only after FromKeyValues has read the pairs; they are empty from the reader's point of
    // view afterwards.
    loginUserData = std::move(*pairs);
    user->IP = currentIP;
    user->authenticationType = customAuthCredentials.authenticationType;
    HideLoading();

    // A banned account is not signed in: it sees the ban, listed or not.
    if (VeyraSettings().DetectBan || user->UserStatus == LoginUserInfo::Status::Banned) {
        const BanUserInfo* listed = Ban ? Ban->Find(user->LoginName) : nullptr;
        if (listed || user->UserStatus == LoginUserInfo::Status::Banned) {
            engine::Log::Warning("Ban detected!");
            // A ban known only from the status has no list entry, so the window gets the login
            // name and "(unknown)" for reason and author.
            BanUserInfo info = listed ? *listed : BanUserInfo{};
            if (!listed)
                info.name = user->LoginName, info.reason = "(unknown)", info.by = "(unknown)";
            if (Ban) Ban->ShowBan(info);
            return;
        }
    }
    // The clan's name and members are fetched before the record is handed on.
    const std::string typed = kind == SignInKind::Password ? password : std::string();
    kx_ClanSignIn::Run(*this, std::move(*user), [this, typed](LoginUserInfo signedIn) {
        VeyraUI::SetActive(ClanButton, true);
        LocalUserInfo = signedIn;
        kx_DataBase* db = DataBase();
        if (db) db->OnLogin(signedIn);
        if (kx_SignIn* form = SignIn.get()) form->ShowStatistics(signedIn);
        // Only a typed password is kept (in memory): a token or provider sign-in leaves none.
        if (db) db->CacheAccessToken = typed;
        onAuthenticated(signedIn);
    });
}

void kx_Veyra::onAuthenticated(const LoginUserInfo& user) {
    VeyraUI::SetActive(GuestButton, false);
    SetLogText("Sign In success!");
    isLogin = true;
    OnLogin.Invoke();
    kx_VeyraDataBase& s = VeyraSettings();
    kx_SignIn* form = SignIn.get();
    // The session is saved only with the toggle on and a token present, since restoreSession
    // throws away a value with an empty token. The format must match the one it reads: type, login
    // and token joined by ':'.
    if (s.rememberMeBehave == RememberMeBehave::RememberSession && form &&
        VeyraUI::IsOn(form->RememberToggle) && !user.SessionToken().empty()) {
        kx_DataBaseUtils::SaveRememberCredentials(
            engine::Format("{0}:{1}:{2}", static_cast<int>(user.authenticationType), user.LoginName,
                           user.SessionToken()));
    }
    // With this setting the scene changes at once, and the welcome text, admin button and
    // signed-in panel are skipped.
    if (s.AutomaticallyLoadScene) return Continue();
    VeyraUI::SetText(LoginSuccessText, engine::Format("Welcome <b>{0}</b>", user.NickName));
    VeyraUI::SetActive(AdminPanelButon, isStaff(user.UserStatus));
    ChangePanel(kSignedInPanel);
}

void kx_Veyra::wrongCredentials() {
    kx_VeyraDataBase& s = VeyraSettings();
    --remaingAttempts;
    // The last attempt starts the timed block and refills the counter, so the player has the full
    // number again once the block ends.
    if (remaingAttempts <= 0) {
        kx_DataBaseUtils::BlockLoginFor(s.waitTimeAfterFailAttempts);
        VeyraUI::SetActive(GuestButton, false);
        ChangePanel(kBlockedPanel);
        remaingAttempts = s.maxLoginAttempts;
        return;
    }
    // The count appears only for the last three attempts. With a maximum of 5, the first failure
    // leaves 4 and shows the plain message; the second leaves 3 and shows it.
    if (remaingAttempts < 4)
        SetLogText(engine::Format(
            "The username or password you've entered are incorrect!, attempts left: {0}",
            remaingAttempts));
    else
        SetLogText("The username or password you've entered are incorrect!");
}

// [SECTION] registration

void kx_Veyra::CreateAccountWithCredentials(const CustomAuthCredentials& credentials) {
    // Callers from onSignInAnswer get past this because endRequest has already cleared the flag.
    if (isRequesting) return;
    customAuthCredentials = credentials;
    ShowLoading(std::string("Creating account with ") + TypeName(credentials.authenticationType) +
                "...");
    const std::string name =
        credentials.UserName.empty() ? credentials.NickName : credentials.UserName;
    const std::string pass = credentials.GetUniquePassword();
    http::Form form = CreateForm(FormHashParm::None, true);
    form.AddField("name", name);
    form.AddField("nick", credentials.NickName);
    form.AddField("password", pass);
    form.AddField("coins", initialCoins());
    form.AddField("multiemail", 0);
    form.AddField("emailVerification", 1);
    form.AddField("uIP", currentIP);
    form.AddField("idtoken", credentials.IdentityToken);
    // Built from the same name and password the form carries, joined in this order; a change to
    // either field must be made here too.
    form.AddField("hash", kx_DataBaseUtils::CreateSecretHash(name + pass));
    sendForm(
        URLType::Register, form,
        [this](VeyraResult&) {
            HideLoading();
            SetLogText("Register success!");
            Authenticate(customAuthCredentials);
        },
        [this](const std::string& text) {
            HideLoading();
            registrationRefused(text);
        });
}

// "008" is the taken nickname, not error code 8.
void kx_Veyra::registrationRefused(const std::string& text) {
    // Must be caught before ErrorType, which would read the text as the number 8 and report a
    // missing user.
    if (text == "008") return SetLogText("This Nickname is already taken.");
    engine::Log::Warning(text);
    ErrorType(text);
}

void kx_Veyra::SinUp(const std::string& user, const std::string& nick, const std::string& pass,
                     const std::string& email) {
    if (isRequesting) return;
    kx_VeyraDataBase& s = VeyraSettings();
    http::Form form = CreateForm(FormHashParm::None, true);
    form.AddField("name", user);
    form.AddField("nick", nick);
    kx_DataBaseUtils::AddSecureField(form, "password", pass);
    form.AddField("coins", initialCoins());
    // "none" stands in when verification is off or no address was given, so the field is always
    // filled.
    form.AddField("email", s.RequiredEmailVerification && !email.empty() ? email : "none");
    form.AddField("multiemail", s.CanRegisterSameEmail ? 1 : 0);
    // The field is the reverse of the setting: 0 when verification is required, 1 when it isn't.
    // Provider accounts always send 1.
    form.AddField("emailVerification", s.RequiredEmailVerification ? 0 : 1);
    form.AddField("uIP", s.UpdateIP ? currentIP : std::string());
    form.AddField("hash", kx_DataBaseUtils::CreateSecretHash(user + pass));
    sendForm(
        URLType::Register, form,
        [this](VeyraResult&) {
            ChangePanel(kRegisteredPanel);
            SetLogText("Register success!");
        },
        [this](const std::string& text) { registrationRefused(text); });
}

// [SECTION] passwords

void kx_Veyra::ChangePassword(const std::string& pass, const std::string& newpass) {
    if (isRequesting) return;
    kx_DataBase* db = DataBase();
    // The account is identified by the id in the local record, so a guest or signed-out player is
    // turned away before a form is built.
    if (!kx_DataBase::IsUserLogged() || !db) {
        SetLogText("Need login to request a password change.");
        return;
    }
    const std::string id = std::to_string(db->LocalUser.ID);
    http::Form form = CreateForm(FormHashParm::ID, true);
    kx_DataBaseUtils::AddSecureField(form, "id", id);
    kx_DataBaseUtils::AddSecureField(form, "type", 1);
    kx_DataBaseUtils::AddSecureField(form, "password", pass);
    kx_DataBaseUtils::AddSecureField(form, "data", newpass);
    kx_DataBaseUtils::AddSecureField(form, "hash", kx_DataBaseUtils::CreateSecretHash(id));
    sendForm(URLType::Account, form, [this, newpass](VeyraResult&) {
        // Replaces a kept password but leaves an empty one empty, as the profile window does after
        // its own change.
        if (kx_DataBase* db = DataBase(); db && !db->CacheAccessToken.empty())
            db->CacheAccessToken = newpass;
        SetLogText("your password has been changed successfully.");
        ChangePanel(kSignedInPanel);
    });
}

void kx_Veyra::RequestNewPassword(const std::string& user, const std::string& email) {
    if (isRequesting) return;
    lastKey = "LS-" + kx_DataBaseUtils::GenerateKey(8);
    http::Form form = CreateForm(FormHashParm::None, true);
    form.AddField("id", user);
    form.AddField("email", email);
    kx_DataBaseUtils::AddSecureField(form, "data", lastKey);
    form.AddField("type", 2);
    form.AddField("hash", kx_DataBaseUtils::CreateSecretHash(user));
    sendForm(URLType::Account, form, [this](VeyraResult&) {
        SetLogText("An email with your reset key has been sent to your email-address");
        ChangePanel(kResetKeyPanel);
    });
}

void kx_Veyra::ResetPassword(const std::string& user, const std::string& pass,
                             const std::string& key) {
    if (isRequesting) return;
    http::Form form = CreateForm(FormHashParm::None, true);
    form.AddField("id", user);
    kx_DataBaseUtils::AddSecureField(form, "password", pass);
    kx_DataBaseUtils::AddSecureField(form, "data", key);
    form.AddField("type", 3);
    form.AddField("hash", kx_DataBaseUtils::CreateSecretHash(user));
    sendForm(
        URLType::Account, form,
        [this](VeyraResult&) {
            SetLogText("your password has been reset successfully, you can sign in now.");
            ChangePanel(kSignInPanel);
        },
        [this](const std::string& text) {
            // A number is one of ErrorType's codes and gets its message; other text is taken as a
            // refused key.
            if (VeyraAnswers::Integer(text)) return ErrorType(text);
            // The backend compared the key with the one it mailed and refused it.
            engine::Log::Warning(text);
            SetLogText("Wrong Reset Key.");
        });
}

void kx_Veyra::SignOut() {
    if (kx_DataBase* db = DataBase()) db->SignOut();
    // Without this, restoreSession would sign the same player in again at the next start.
    kx_DataBaseUtils::DeleteRememberCredentials();
    if (kx_SignIn* form = SignIn.get()) form->Clear();
    isLogin = false;
    ChangePanel(kSignInPanel);
    // Raised after the record, the form and isLogin have been reset, so listeners see the
    // signed-out state.
    OnLogOut.Invoke();
    VeyraUI::SetActive(AdminPanelButon, false);
    VeyraUI::SetActive(GuestButton, VeyraSettings().allowPlayAsGuest);
}

// [SECTION] panels, messages and scene moves

void kx_Veyra::ErrorType(const std::string& text) {
    // Text that isn't a number is shown as it came. Code 7 is the one that also changes the panel,
    // so callers shouldn't pick a panel after this call.
    auto code = VeyraAnswers::Integer(text);
    if (!code) return SetLogText("Unknown error: " + text);
    switch (*code) {
        case 1:
            return SetLogText("User with this name not exist");
        case 2:
            return SetLogText("Password is incorrect!");
        case 3:
            return SetLogText("User with this name already exist");
        case 4:
            return SetLogText("Invalid email address please type a valid email.");
        case 5:
            return SetLogText("The email is already taken, please try new.");
        case 6:
            return SetLogText("Email can't be send.");
        case 7:
            SetLogText("Your account is not active yet, verify your email to active.");
            return ChangePanel(kNotActivePanel);
        case 8:
            return SetLogText("User not found, have you sign out?");
        case 9:
            return SetLogText("User or email is not found, or they are not of the same account.");
        default:
            return SetLogText("Error code not define: " + text);
    }
}

void kx_Veyra::SetLogText(std::string_view text) {
    VeyraUI::SetText(LogText, text);
    // The empty text that clears the line before a request isn't logged.
    if (VeyraSettings().FullLogs && !text.empty()) engine::Log::Info(text);
}

void kx_Veyra::ChangePanel(int id) {
    // Exactly one panel is shown for a valid id; an id outside the list, such as -1, hides them
    // all.
    for (std::size_t i = 0; i < Panels.size(); ++i)
        VeyraUI::SetActive(Panels[i], static_cast<int>(i) == id);
}

void kx_Veyra::ChangePanelAnim(int id) {
    engine::Animator* animator = PanelAnim.get();
    if (!animator) return ChangePanel(id);
    animator->Play("change");
    // The panels are swapped halfway through the animation: with a length of 1 second, after 0.5.
    // Without an animator the swap happens at once.
    Invoke(
        "ChangePanel", [this, id] { ChangePanel(id); }, PanelChangeLength * 0.5f);
}

// Reports the first active panel, or -1 when none is shown.
int kx_Veyra::CurrentPanel() const {
    for (std::size_t i = 0; i < Panels.size(); ++i)
        if (VeyraUI::IsActive(Panels[i])) return static_cast<int>(i);
    return -1;
}

void kx_Veyra::ShowLoading(std::string_view text) {
    if (kx_VeyraLoadingWindow* w = LoadingWindow.get()) w->Show(text);
}

void kx_Veyra::HideLoading() {
    if (kx_VeyraLoadingWindow* w = LoadingWindow.get()) w->Hide();
}

bool kx_Veyra::IsLoadingShown() const {
    kx_VeyraLoadingWindow* w = LoadingWindow.get();
    return w && w->IsShowing();
}

void kx_Veyra::ShowTerms(bool show) { VeyraUI::SetActive(TermsAndConditions, show); }

void kx_Veyra::PlayAsGuest() {
    // The guest and signed-in flags are set together, so a guest isn't taken for a logged user in
    // the next scene.
    if (kx_DataBase* db = DataBase()) {
        db->isGuest = true;
        db->isLogged = false;
    }
    Continue();
}

void kx_Veyra::Continue() { LoadSceneSecuence(VeyraSettings().OnLoginLoadLevel); }
void kx_Veyra::LoadAdminPanel() { LoadSceneSecuence("AdminPanel"); }
void kx_Veyra::LoadClanMenu() { LoadSceneSecuence("ClanMenu"); }

void kx_Veyra::LoadSceneSecuence(std::string scene) { StartCoroutine(sceneMove(std::move(scene))); }

engine::Routine kx_Veyra::sceneMove(std::string scene) {
    // Stops Update from lowering the alpha while this routine raises it.
    fading_ = false;
    // The cover closes at two units per second, so from clear it takes half a second. The handle
    // is fetched anew each frame, and without a cover the scene loads straight away.
    while (engine::ui::CanvasGroup* fade = FadeAlpha.get()) {
        if (fade->alpha >= 1.0f) break;
        fade->alpha = std::min(1.0f, fade->alpha + 2.0f * engine::Time::deltaTime());
        co_await engine::NextFrame{};
    }
    engine::SceneManagement::LoadScene(scene);
}
