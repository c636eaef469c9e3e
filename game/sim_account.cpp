// The account walk. Sections: players and their worlds; operating widgets; the walk.
#include "game/sim_account.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "account/kx_admin_user_panel.h"
#include "account/kx_data_base.h"
#include "account/kx_ranking_pro.h"
#include "account/kx_support_ticket_manager.h"
#include "account/kx_user_support.h"
#include "account/kx_veyra.h"
#include "game/account_scenes.h"
#include "game/menu_driver.h"
#include "game/screen_transcript.h"
#include "platform/engine/calendar.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/http/client.h"
#include "platform/identity/dev_provider.h"

namespace game {
namespace {

namespace ui = engine::ui;
using Admin = Korvo::Veyra::kx_AdminUserPanel;

// [SECTION] players and their worlds

constexpr const char* kLocalSalt = "korvo-walk-13";  // 13 bytes: the walk's installation value
// walkSettings() names this scene as the level to load after sign-in and start() registers a scene
// under the same name, so the two have to keep sharing the constant.
constexpr const char* kLobbyStandIn = "MainMenu";

// One simulated person. The World is thrown away and rebuilt at each restart, while the login data
// and options stay, so whatever a restart remembers has to come from the data folder or the
// backend.
struct Player {
    std::string name;
    std::string login;
    std::string nick;
    std::string password;
    std::string email;
    bool staffWorld = false;
    // Kept apart from the World because start() builds the next one from the same options, and so
    // on the same dataDir.
    engine::WorldOptions options;
    std::unique_ptr<engine::World> world;
    // Declared after the World on purpose: it holds a reference to it, and members are destroyed
    // in reverse order, so the transcript goes first.
    std::unique_ptr<ScreenTranscript> transcript;
};

// Runs the players' steps in a fixed order. Each step leaves its player on the panel where the
// next one begins, so steps cannot be reordered freely. A step returns false when going on makes
// no sense; what went wrong is by then in result_.failures.
class Walk {
  public:
    Walk(const AccountWalkBackend& backend, std::uint64_t seed, std::filesystem::path dir,
         const std::function<void(const std::string&)>& onLine)
        : backend_(backend), seed_(seed), dir_(std::move(dir)), onLine_(onLine) {}

    AccountWalkResult run();

  private:
    // The game starts (again, with the stored preferences of the last run) at "Login".
    void start(Player& p);
    void emit(Player& p);
    bool until(Player& p, const std::function<bool()>& done, float seconds = 30.0f);
    void idle(Player& p, float seconds) {
        until(
            p, [] { return false; }, seconds);
    }
    bool settle(Player& p, float seconds = 30.0f);
    bool loginReady(Player& p);
    bool expect(Player& p, bool ok, const std::string& what);
    void note(const std::string& line) { line_(line); }
    void line_(const std::string& line) {
        result_.lines.push_back(line);
        if (onLine_) onLine_(line);
    }

    // Operating widgets by path, in the player's world.
    bool press(Player& p, const std::string& path);
    bool type(Player& p, const std::string& path, const std::string& text);
    bool tick(Player& p, const std::string& path, bool on);
    std::string textOf(Player& p, const std::string& path);
    bool shows(Player& p, const std::string& path, const std::string& text);
    int panel(Player& p);
    std::string log(Player& p);

    // The steps.
    bool registerAndActivate(Player& p);
    bool signIn(Player& p, const std::string& password, bool remember = true);
    bool restartRestoresSession(Player& p);
    bool wrongPasswordsBlock(Player& p);
    bool resetWithMailedKey(Player& p);
    bool providerSignIn(Player& p);
    bool openAdminPanel(Player& p);
    bool lookUp(Player& p, const std::string& login);
    bool confirm(Player& p);
    bool staffRules(Player& mia, Player& ada, Player& bob);
    bool banAndRestore(Player& ada, Player& bob);
    bool coinsAndFigures(Player& ada);
    bool supportTicket(Player& bob, Player& ada);
    bool ranking(Player& bob);
    bool playMatch(Player& p, int kills, int deaths, int score);
    std::string mailLink(const std::string& address, const std::string& marker,
                         const std::string& end);
    bool getPage(Player& p, const std::string& url, std::string& body);

    // A reference, like onLine_: both belong to the caller of RunAccountWalk(), which keeps them
    // alive until run() has returned.
    const AccountWalkBackend& backend_;
    std::uint64_t seed_;
    std::filesystem::path dir_;
    const std::function<void(const std::string&)>& onLine_;
    AccountWalkResult result_;
};

// Works on a local copy of the current settings and overrides only what the walk needs; nothing
// takes effect until start() passes the result to SetInstance().
kx_VeyraDataBase walkSettings(const AccountWalkBackend& backend, bool staffWorld) {
    kx_VeyraDataBase s = kx_VeyraDataBase::Instance();
    s.PhpHostPath = backend.baseUrl;
    s.SecretKey = backend.secretKey;
    s.LocalSalt = Korvo::Veyra::Crypto::toBytes(kLocalSalt);
    s.OnLoginLoadLevel = kLobbyStandIn;
    // Everyone here signs in from 127.0.0.1, so an address ban hits all three: the staff
    // worlds leave the in-play ban check out, as staff behind a banned player's address would
    // have to.
    s.BanComprobationInMid = !staffWorld;
    return s;
}

// Serves the first start and each restart alike. On a restart the new World gets the same options,
// so the player meets the preferences the previous one left in dataDir.
void Walk::start(Player& p) {
    // The transcript refers to the World, so it has to go before the World does.
    p.transcript.reset();
    // Without this reset make_unique would build the new World while the old one still existed,
    // and both would be using the same data folder.
    p.world.reset();
    p.world = std::make_unique<engine::World>(p.options);
    engine::World::Scope scope(*p.world);
    // The settings must be in place before the login scene loads below, since that scene's objects
    // work with them.
    kx_VeyraDataBase::SetInstance(walkSettings(backend_, p.staffWorld));
    // The lobby is another walk's: signed-in players stop at its door.
    p.world->scenes().addScene(
        kLobbyStandIn, [](engine::World& w) { engine::GameObject::Create(w, "LobbyStandIn"); });
    p.transcript = std::make_unique<ScreenTranscript>(*p.world, p.name);
    p.world->scenes().loadSceneNow(kLoginScene);
    emit(p);  // what the scene is built with is not news
}

// Called after each step, so lines come out in the order in which the changes appeared. Both the
// result and onLine_ get them through line_().
void Walk::emit(Player& p) {
    std::vector<std::string> lines;
    p.transcript->scan(lines);
    for (const auto& l : lines) line_(l);
}

// The one loop that moves a player's time on. It steps only this player's World: the others stand
// still meanwhile, so a step that needs two players has to wait on each in turn.
bool Walk::until(Player& p, const std::function<bool()>& done, float seconds) {
    engine::World::Scope scope(*p.world);
    // The limit is counted in frames, not in real time: 1 second at a frameTime of 0.25 gives 4 +
    // 1 = 5 steps. The extra frame makes up for the fraction that the cast cuts off.
    const int frames = static_cast<int>(seconds / p.options.frameTime) + 1;
    for (int i = 0; i < frames; ++i) {
        // Tested before stepping, so a condition that already holds costs no frame. The test after
        // the loop covers the last step.
        if (done()) return true;
        p.world->step();
        emit(p);
    }
    return done();
}

// Steps until the world has no request out for a few frames in a row (answers that start
// further requests keep it busy).
bool Walk::settle(Player& p, float seconds) {
    // Lives outside the lambda so that it carries over from frame to frame. Looks that find quiet,
    // quiet, busy, quiet, quiet, quiet count 1, 2, 0, 1, 2, 3, and the wait ends at the sixth.
    int quietFrames = 0;
    return until(
        p,
        [&] {
            const bool quiet = http::Client::Of(*p.world).inFlight() == 0;
            quietFrames = quiet ? quietFrames + 1 : 0;
            return quietFrames >= 3;
        },
        seconds);
}

// Stricter than settle() about the login object, which must exist, have started and be neither
// loading nor requesting, but content with a single frame in which this holds.
bool Walk::loginReady(Player& p) {
    return until(p, [&] {
        kx_Veyra* v = kx_Veyra::Instance();
        return v && v->started() && !v->IsLoadingShown() && !v->isRequesting &&
               http::Client::Of(*p.world).inFlight() == 0;
    });
}

// Records a failure and hands `ok` back, so a caller can test it, return it or carry on. Carrying
// on still costs the walk its success, because AccountWalkResult::ok() wants an empty failure
// list.
bool Walk::expect(Player& p, bool ok, const std::string& what) {
    if (!ok) {
        // Before the first start() there is no World, and log() would dereference a null pointer.
        std::string seen = p.world ? " (shows: \"" + log(p) + "\")" : "";
        result_.failures.push_back(p.name + ": " + what + seen);
    }
    return ok;
}

// [SECTION] operating widgets

template <class T>
T* find(Player& p, const std::string& path) {
    // A widget that is missing, one that is hidden through a parent, and one without a T all give
    // nullptr, so callers need a single check.
    engine::GameObject* go = ui::FindWidget(*p.world, path);
    return go && go->activeInHierarchy() ? go->GetComponent<T>() : nullptr;
}

// Steps one frame after a successful press but does not wait for requests the press may have sent;
// callers use settle() for that. A failed press is recorded here and steps nothing.
bool Walk::press(Player& p, const std::string& path) {
    if (!menu::Press(*p.world, path)) return expect(p, false, "cannot press " + path);
    // A frame for the answer on screen, which the player sees before the next action.
    engine::World::Scope scope(*p.world);
    p.world->step();
    emit(p);
    return true;
}

// Steps no frame, so several fields can be filled at the same moment of the World's time. A
// failure is recorded even where the caller drops the result.
bool Walk::type(Player& p, const std::string& path, const std::string& text) {
    return menu::Type(*p.world, path, text) || expect(p, false, "cannot type into " + path);
}

bool Walk::tick(Player& p, const std::string& path, bool on) {
    return menu::SetToggle(*p.world, path, on) || expect(p, false, "cannot switch " + path);
}

// The text as the game wrote it, tags and all (the driver's TextOf gives what is shown).
std::string Walk::textOf(Player& p, const std::string& path) {
    // The scope makes this player's World the current one for the look-up, as in the other helpers
    // that can be called from outside until().
    engine::World::Scope scope(*p.world);
    auto* t = find<ui::Text>(p, path);
    return t ? t->text() : std::string();
}

// Compares the whole text, markup included: "<b>Coins:</b> 1250" matches only with its tags.
bool Walk::shows(Player& p, const std::string& path, const std::string& text) {
    return expect(p, textOf(p, path) == text, path + " should show \"" + text + "\"");
}

int Walk::panel(Player& p) {
    engine::World::Scope scope(*p.world);
    kx_Veyra* v = kx_Veyra::Instance();
    // -1 stands for "no login object in this World", so callers can compare the result with a
    // panel constant without a null check.
    return v ? v->CurrentPanel() : -1;
}

// Tries the login scene's message line first and then the administration panel's, so checks read
// the same in either scene. With neither on screen the result is empty.
std::string Walk::log(Player& p) {
    for (const char* path : {"Login/Log", "AdminPanel/Log"})
        if (menu::Shown(*p.world, path)) return textOf(p, path);
    return {};
}

std::string Walk::mailLink(const std::string& address, const std::string& marker,
                           const std::string& end) {
    // An empty std::function would throw when called; a backend without an outbox yields an empty
    // string instead, which callers treat as "no mail".
    if (!backend_.latestMail) return {};
    const std::string mail = backend_.latestMail(address);
    auto at = mail.find(marker);
    if (at == std::string::npos) return {};
    // Moves from the start of the marker to just behind it: with the marker "verify=" and a mail
    // holding "verify=abc" and a line break, the result is "abc".
    at += marker.size();
    // `end` is a set of characters, not a phrase: the first one found ends the value. If none
    // follows, the count becomes huge and substr() cuts it at the end of the mail.
    return mail.substr(at, mail.find_first_of(end, at) - at);
}

bool Walk::getPage(Player& p, const std::string& url, std::string& body) {
    // Stays empty until the callback runs, which tells "no answer yet" from an answer with an
    // error status.
    std::optional<http::Response> answer;
    {
        engine::World::Scope scope(*p.world);
        http::Client::Of(*p.world).get(url, [&](const http::Response& r) { answer = r; });
    }
    // The order matters: the status is read only once until() has reported an answer. On a timeout
    // or a status other than 200, `body` is left as it was.
    if (!until(p, [&] { return answer.has_value(); }) || answer->status != 200) return false;
    body = answer->body;
    return true;
}

// [SECTION] the walk

bool Walk::registerAndActivate(Player& p) {
    // Expects the sign-in form on screen, and on success ends there again, with or without a mail.
    if (!press(p, "Login/SignIn/Register")) return false;
    type(p, "Login/SignUp/UserName", p.login);
    type(p, "Login/SignUp/NickName", p.nick);
    type(p, "Login/SignUp/Password", p.password);
    type(p, "Login/SignUp/RePassword", p.password);
    type(p, "Login/SignUp/Email", p.email);
    press(p, "Login/SignUp/SignUp");
    settle(p);
    // Checks both the message and the panel, so a success message on the wrong panel, or the panel
    // with another message, counts as a failure.
    if (!expect(p, log(p) == "Register success!" && panel(p) == kx_Veyra::kRegisteredPanel,
                "registration should succeed"))
        return false;
    // The link may be followed by a line break or a space, so any of the three characters ends the
    // key.
    const std::string key = mailLink(p.email, "verify=", "\r\n ");
    if (key.empty()) {
        // No mail to read: a backend without e-mail verification lets the account in as it is.
        result_.skipped.push_back(p.name + ": the activation link (no mail to read it from)");
        return press(p, "Login/Registered/SignIn");
    }
    std::string body;
    if (!expect(p, getPage(p, backend_.baseUrl + "kx_Register.php?verify=" + key, body),
                "the mailed activation link should open"))
        return false;
    note(p.name + "/mail: " + body);
    return press(p, "Login/Registered/SignIn");
}

// Needs the sign-in form on screen. `remember` is on by default because later steps restart the
// player and expect the session to come back without a password.
bool Walk::signIn(Player& p, const std::string& password, bool remember) {
    type(p, "Login/SignIn/UserName", p.login);
    type(p, "Login/SignIn/Password", password);
    tick(p, "Login/SignIn/Remember", remember);
    if (!press(p, "Login/SignIn/SignIn")) return false;
    settle(p);
    // The greeting is compared as well as the panel, which shows that the right account, with its
    // nickname, was signed in.
    return expect(p,
                  panel(p) == kx_Veyra::kSignedInPanel &&
                      textOf(p, "Login/SignedIn/Welcome") == "Welcome <b>" + p.nick + "</b>",
                  "should be signed in");
}

// Depends on the preceding signIn() having ticked Remember: start() builds a fresh World, and only
// the stored preferences can lead it back to the signed-in panel.
bool Walk::restartRestoresSession(Player& p) {
    note(p.name + "/game: restarted");
    start(p);
    if (!loginReady(p)) return expect(p, false, "the start sequence should end");
    if (!expect(p, panel(p) == kx_Veyra::kSignedInPanel, "the remembered session should sign in"))
        return false;
    // Nothing stored may hold the password, in the clear or decrypted.
    engine::World::Scope scope(*p.world);
    std::ifstream prefs(p.options.dataDir / "prefs.json");
    std::stringstream raw;
    raw << prefs.rdbuf();
    // Searches the raw file first, which also covers keys and any text the JSON walk below would
    // not reach.
    bool clean = raw.str().find(p.password) == std::string::npos;
    // A std::function rather than a plain lambda, because it has to call itself for nested arrays
    // and objects.
    std::function<void(const nlohmann::json&)> visit = [&](const nlohmann::json& j) {
        if (j.is_string()) {
            const std::string text = j.get<std::string>();
            // Each stored string is looked at twice, as written and after Decrypt(), since an
            // encrypted password would not show up in the raw search.
            for (const std::string& v : {text, kx_DataBaseUtils::Decrypt(text)})
                if (v.find(p.password) != std::string::npos) clean = false;
        }
        if (j.is_structured())
            for (const auto& item : j) visit(item);
    };
    // With exceptions switched off, text that does not parse gives a discarded value. That is
    // neither a string nor structured, so visit() does nothing with it.
    visit(nlohmann::json::parse(raw.str(), nullptr, false));
    return expect(p, clean, "the stored preferences should not hold the password");
}

// Starts signed in, so it has to sign out first. It ends back at the sign-in form, where
// resetWithMailedKey() picks up.
bool Walk::wrongPasswordsBlock(Player& p) {
    press(p, "Login/SignedIn/SignOut");
    settle(p);
    const int attempts = 5;
    for (int i = 0; i < attempts; ++i) {
        type(p, "Login/SignIn/UserName", p.login);
        type(p, "Login/SignIn/Password", "wrong-" + std::to_string(i));
        if (!press(p, "Login/SignIn/SignIn")) return false;
        settle(p);
    }
    if (!expect(p, panel(p) == kx_Veyra::kBlockedPanel, "five wrong passwords should block"))
        return false;
    // The countdown runs on the world's own clock: step through it, printing its start and end.
    idle(p, 1.2f);
    p.transcript->quiet("Login/Blocked/Countdown");
    // Negated: here the wait is meant to run out. With the 1.2 s above, the button must still be
    // locked after about 299.2 s.
    const bool blocked = !until(
        p,
        [&] {
            engine::World::Scope scope(*p.world);
            auto* b = find<ui::Button>(p, "Login/Blocked/SignIn");
            return b && b->IsInteractable();
        },
        298.0f);
    // Three more seconds reach about 302.2 s, so the release has to fall in the short window
    // around 300 s. Changing one of the three durations means adjusting the others.
    const bool released = until(
        p,
        [&] {
            engine::World::Scope scope(*p.world);
            auto* b = find<ui::Button>(p, "Login/Blocked/SignIn");
            return b && b->IsInteractable();
        },
        3.0f);
    p.transcript->quiet("");
    note(p.name + "/Login: (the sign-in opens again after 300 s on the world's clock)");
    expect(p, blocked && released, "the block should last 300 s, then release");
    return press(p, "Login/Blocked/SignIn");
}

// Goes through a refusal before the success, and finishes signed in with the new password, which
// leaves a remembered session for bob's later restarts.
bool Walk::resetWithMailedKey(Player& p) {
    if (!press(p, "Login/SignIn/Forgot")) return false;
    type(p, "Login/ForgotPassword/UserName", p.login);
    type(p, "Login/ForgotPassword/Email", p.email);
    press(p, "Login/ForgotPassword/Send");
    settle(p);
    if (!expect(p, panel(p) == kx_Veyra::kResetKeyPanel, "a reset key should be mailed"))
        return false;
    // Tied to the wording of the mail: the key stands between "this key: " and the closing
    // bracket.
    const std::string key = mailLink(p.email, "this key: ", ")");
    if (!expect(p, !key.empty(), "the mail should hold the reset key")) return false;
    const std::string fresh = p.password + "-2";
    type(p, "Login/ResetKey/Key", "LS-WRONGKEY");
    type(p, "Login/ResetKey/NewPassword", fresh);
    type(p, "Login/ResetKey/RePassword", fresh);
    press(p, "Login/ResetKey/Reset");
    settle(p);
    if (!expect(p, log(p) == "Wrong Reset Key.", "a wrong key should be refused")) return false;
    // Only the key is typed again; the two password fields still have to hold what was entered
    // before the refused attempt.
    type(p, "Login/ResetKey/Key", key);
    press(p, "Login/ResetKey/Reset");
    settle(p);
    if (!expect(p, panel(p) == kx_Veyra::kSignInPanel, "the mailed key should reset")) return false;
    // Changed only once the reset has gone through, so that p.password keeps matching the account.
    p.password = fresh;
    return signIn(p, p.password);
}

// Presses the same button three times with a different token each time. Both refusals come first,
// while the account does not exist yet, so the last press is still a first sign-in and asks for a
// nickname.
bool Walk::providerSignIn(Player& p) {
    // The provider integration: the development provider stands in for "google".
    enum class Token { Forged, Expired, Good };
    Token mode = Token::Forged;
    // Dereferences the optional, so the keys must be present; run() checks this before calling.
    const identity::KeyPair keys = *backend_.providerKeys;
    {
        engine::World::Scope scope(*p.world);
        kx_Veyra::onRequestAuth() = [&mode, keys, &p](AuthenticationType type) {
            // A forged token is signed with a freshly generated key pair instead of the backend's.
            // An expired one has the right keys but a lifetime of -60 s, so it has run out when it
            // is issued; a good one gets 3600 s.
            identity::DevIdentityProvider provider(
                mode == Token::Forged ? identity::KeyPair::generate() : keys, ProviderName(type),
                mode == Token::Expired ? -60 : 3600);
            auto c = provider.signIn(p.login, p.nick, p.email,
                                     engine::Calendar::Current()->unixSeconds());
            CustomAuthCredentials credentials;
            credentials.UserName = c.userName;
            credentials.NickName = c.nickName;
            credentials.UniqueID = c.uniqueId;
            credentials.Email = c.email;
            credentials.IdentityToken = c.token;
            credentials.authenticationType = type;
            if (kx_Veyra* v = kx_Veyra::Instance()) v->Authenticate(credentials);
        };
    }
    // Needed later: staffRules() restarts mia and expects her provider session to be remembered.
    tick(p, "Login/SignIn/Remember", true);
    for (Token m : {Token::Forged, Token::Expired}) {
        mode = m;
        press(p, "Login/SignIn/Google");
        settle(p);
        // rfind() with position 0 is a prefix test, so the reason that follows the fixed words may
        // differ between the two refusals.
        if (!expect(p, log(p).rfind("Unknown error: Identity token refused", 0) == 0,
                    "a forged or expired identity token should be refused"))
            return false;
    }
    mode = Token::Good;
    press(p, "Login/SignIn/Google");
    settle(p);
    if (!expect(p, panel(p) == kx_Veyra::kNickNamePanel,
                "a first provider sign-in should ask for a nickname"))
        return false;
    type(p, "Login/NickName/NickName", p.nick);
    press(p, "Login/NickName/Set");
    settle(p);
    return expect(p, panel(p) == kx_Veyra::kSignedInPanel,
                  "the provider account should be made and signed in");
}

// Waits for the scene change before settle(), which could otherwise see three quiet frames while
// the login scene is still active. The wait's own result is not used: a missing panel is caught by
// the check at the end.
bool Walk::openAdminPanel(Player& p) {
    if (!press(p, "Login/SignedIn/AdminPanel")) return false;
    until(
        p, [&] { return p.world->scenes().activeSceneName() == kAdminPanelScene; }, 5.0f);
    settle(p);
    engine::World::Scope scope(*p.world);
    return expect(p, Admin::Instance() != nullptr, "the administration panel should open");
}

// The account found here is the one that the role, ban and coin buttons act on afterwards, so
// callers look a player up before pressing them.
bool Walk::lookUp(Player& p, const std::string& login) {
    type(p, "AdminPanel/Search", login);
    press(p, "AdminPanel/Find");
    settle(p);
    return expect(p, log(p) == "information obtained.", "the look-up of " + login + " should work");
}

// True means that the confirmation was pressed and the requests have ended, not that the action
// worked; callers read the outcome from log().
bool Walk::confirm(Player& p) {
    if (!press(p, "AdminPanel/Confirm/Yes")) return false;
    return settle(p);
}

bool Walk::staffRules(Player& mia, Player& ada, Player& bob) {
    // Ada raises mia to moderator; mia's next start brings the role.
    if (!lookUp(ada, mia.login) || !press(ada, "AdminPanel/Role2") || !confirm(ada)) return false;
    if (!expect(ada, log(ada) == "Player role changed.", "an admin should raise a moderator"))
        return false;
    note(mia.name + "/game: restarted");
    start(mia);
    loginReady(mia);
    if (!expect(mia, panel(mia) == kx_Veyra::kSignedInPanel,
                "the remembered provider session should sign in") ||
        !openAdminPanel(mia))
        return false;
    // Two look-ups in a row: a moderator must be able to open either account, and the second
    // leaves ada selected as the target of the ban below.
    lookUp(mia, bob.login);
    lookUp(mia, ada.login);
    type(mia, "AdminPanel/Reason", "testing");
    press(mia, "AdminPanel/Ban");
    // Checked right after the press, without confirm() or settle(): the refusal has to be on
    // screen within press()'s single frame.
    expect(mia, log(mia) == "Admins can't be banned.", "a moderator cannot ban an admin");
    lookUp(mia, bob.login);
    press(mia, "AdminPanel/Role2");
    expect(mia, log(mia) == "Only Admins can rise other Admins or Moderators.",
           "a moderator cannot raise a moderator");
    // Besides testing the rule, this makes bob a moderator and leaves him selected in ada's panel,
    // and banAndRestore() relies on both.
    lookUp(ada, bob.login);
    press(ada, "AdminPanel/Role2");
    confirm(ada);
    return expect(ada, log(ada) == "Player role changed.", "an admin may raise bob");
}

// Does no look-up of its own: ada's panel must still have bob selected from staffRules().
bool Walk::banAndRestore(Player& ada, Player& bob) {
    type(ada, "AdminPanel/Reason", "cheating");
    press(ada, "AdminPanel/Ban");
    confirm(ada);
    if (!expect(ada, log(ada) == "Player banned.", "an admin may ban a moderator")) return false;
    // Bob plays on; his in-play ban check sends him to the sign-in, which shows the ban.
    until(
        bob, [&] { return textOf(bob, "Login/Banned/Text").find("banned") != std::string::npos; },
        30.0f);
    if (!expect(bob,
                textOf(bob, "Login/Banned/Text") ==
                    "You has been permanently <b>banned</b> from the game due cheating by " +
                        ada.nick + ".",
                "the ban should show with its reason and author"))
        return false;
    press(ada, "AdminPanel/Restore");
    confirm(ada);
    if (!expect(ada, log(ada) == "Player account restored", "the ban should be lifted"))
        return false;
    note(bob.name + "/game: restarted");
    // The ban left bob at the sign-in scene. A fresh start with his remembered session shows that
    // the restored account can sign in again without a password.
    start(bob);
    loginReady(bob);
    return expect(bob, panel(bob) == kx_Veyra::kSignedInPanel, "bob should play again");
}

// Expects ada's panel to have bob looked up and his balance to be 1000: adding 250 gives 1250, and
// deducting 100 from that gives 1150.
bool Walk::coinsAndFigures(Player& ada) {
    for (auto [button, amount, coins] :
         {std::tuple{"Add", "250", "1250"}, std::tuple{"Deduct", "100", "1150"}}) {
        press(ada, "AdminPanel/EditCoins");
        type(ada, "AdminPanel/CoinsEditor/Amount", amount);
        press(ada, std::string("AdminPanel/CoinsEditor/") + button);
        confirm(ada);
        if (!shows(ada, "AdminPanel/Coins", std::string("<b>Coins:</b> ") + coins)) return false;
    }
    press(ada, "AdminPanel/Figures/Refresh");
    settle(ada);
    // Counts bob, mia and ada, so the walk needs a backend that holds no other accounts.
    return shows(ada, "AdminPanel/Figures/Players", "Players: 3");
}

bool Walk::supportTicket(Player& bob, Player& ada) {
    press(bob, "Login/SignedIn/Support");
    type(bob, "Login/Support/Title", "Lost coins");
    type(bob, "Login/Support/Content", "My coins went missing after a match.");
    press(bob, "Login/Support/Submit");
    settle(bob);
    if (!expect(bob, log(bob) == "Summited!", "the ticket should be sent")) return false;
    press(ada, "AdminPanel/Tickets/Load");
    settle(ada);
    {
        engine::World::Scope scope(*ada.world);
        auto* manager = engine::FindObjectOfType<kx_SupportTicketManager>();
        // Exactly one row, so a backend with open tickets from elsewhere would fail here. It also
        // guarantees that front() below has a row to return.
        if (!expect(ada, manager && manager->rows().size() == 1, "ada should list one ticket"))
            return false;
        manager->rows().front()->Select();
    }
    shows(ada, "AdminPanel/Tickets/Title", "Lost coins");
    type(ada, "AdminPanel/Tickets/Reply", "Found them: refunded.");
    press(ada, "AdminPanel/Tickets/Send");
    settle(ada);
    note(bob.name + "/game: restarted");
    // Ada's answer is read after a new start, so the check covers the reply as the backend stored
    // it rather than anything left in bob's old World.
    start(bob);
    loginReady(bob);
    settle(bob);
    if (!shows(bob, "Login/Support/Ticket/Reply", "Found them: refunded.")) return false;
    press(bob, "Login/Support/Ticket/Close");
    settle(bob);
    return expect(bob, log(bob) == "Close ticket!", "bob should close the answered ticket");
}

// A match played elsewhere: its statistics saved to the account as the match end saves them.
bool Walk::playMatch(Player& p, int kills, int deaths, int score) {
    // Has three states: empty while the save is under way, then true or false. A timeout leaves it
    // empty, and the line and check below treat that like a refused save.
    std::optional<bool> saved;
    {
        engine::World::Scope scope(*p.world);
        // Supplies the figures that SaveLocalPlayerKDS() would otherwise take from a running
        // match. The numbers are captured by value, so the source does not depend on this call's
        // variables.
        kx_VeyraKorvo::LocalStatsSource() = [=](kx_VeyraKorvo::MatchStats& s) {
            s = {kills, deaths, score};
            return true;
        };
        kx_VeyraKorvo::SaveLocalPlayerKDS([&saved](bool ok) { saved = ok; });
    }
    until(p, [&] { return saved.has_value(); });
    note(p.name + "/match: " + std::to_string(kills) + " kills, " + std::to_string(deaths) +
         " deaths, score " + std::to_string(score) + (saved && *saved ? ", saved" : ", NOT saved"));
    return expect(p, saved && *saved, "the match statistics should be saved");
}

bool Walk::ranking(Player& bob) {
    press(bob, "Login/SignedIn/Ranking");
    settle(bob);
    // Opened after settle(), and needed for the rest of the function because FindObjectOfType()
    // searches the current World.
    engine::World::Scope scope(*bob.world);
    auto* ranking = engine::FindObjectOfType<kx_RankingPro>(true);
    if (!expect(bob, ranking && !ranking->currentList.empty(), "the ranking should show"))
        return false;
    bool tags = false;
    for (auto& row : ranking->currentList) {
        auto* r = row.get();
        if (!r) continue;
        // A row may lack one of its text widgets; that column then stays empty instead of
        // dereferencing null.
        auto t = [](const VeyraUI::TextRef& text) { return text ? text->text() : std::string(); };
        const std::string line = t(r->RankText) + ". " + t(r->PlayerNameText) + "  score " +
                                 t(r->ScoreText) + "  kills " + t(r->KillsText) + "  deaths " +
                                 t(r->DeathsText);
        // Once set it stays set: a single row tagged " [Admin]" is enough, whatever its position.
        tags = tags || t(r->PlayerNameText).find(" [Admin]") != std::string::npos;
        result_.ranking.push_back(line);
    }
    return expect(bob, tags, "the ranking should tag the staff");
}

// Each early return leaves `finished` false, which is how a caller tells a broken-off walk from a
// complete one. Parts the backend cannot support go to `skipped` and do not count as failures.
AccountWalkResult Walk::run() {
    auto make = [&](const char* name, const char* nick, bool staff) {
        Player p;
        p.name = name;
        p.login = name;
        p.nick = nick;
        // The seed is part of the password: seed 7 gives "bob-pass-7".
        p.password = std::string(name) + "-pass-" + std::to_string(seed_);
        p.email = std::string(name) + "@example.org";
        p.staffWorld = staff;
        p.options = engine::WorldOptions::ForTest(name, seed_);
        p.options.dataDir = dir_ / name;
        // A restart destroys the World. If that removed the folder, the remembered session would
        // be lost and each check after a restart would fail.
        p.options.removeDataDirOnExit = false;
        std::filesystem::create_directories(p.options.dataDir);
        return p;
    };
    Player bob = make("bob", "Bob", false);
    Player mia = make("mia", "Mia", true);
    Player ada = make("ada", "Ada", true);

    for (Player* p : {&bob, &ada}) {
        start(*p);
        if (!expect(*p, loginReady(*p) && panel(*p) == kx_Veyra::kSignInPanel,
                    "the sign-in form should open"))
            return result_;
    }
    if (!registerAndActivate(bob)) return result_;
    if (!signIn(bob, bob.password)) return result_;
    if (!restartRestoresSession(bob)) return result_;
    if (!wrongPasswordsBlock(bob)) return result_;
    if (!resetWithMailedKey(bob)) return result_;

    // Mia starts only now, so her World does not exist while bob goes through his sign-in, block
    // and reset.
    start(mia);
    loginReady(mia);
    if (backend_.providerKeys) {
        if (!providerSignIn(mia)) return result_;
    } else {
        result_.skipped.push_back("mia: provider sign-in (no provider keys)");
        if (!registerAndActivate(mia) || !signIn(mia, mia.password)) return result_;
    }

    if (!registerAndActivate(ada)) return result_;
    if (!backend_.makeAdmin) {
        result_.skipped.push_back("staff tools (this backend cannot be told who is staff)");
        // Still a finished walk: without a way to appoint staff the remaining steps are left out
        // and reported as skipped.
        result_.finished = true;
        return result_;
    }
    // Comes after ada's registration, because the account must exist, and before her sign-in, so
    // that the sign-in already brings the role and its panel.
    if (!expect(ada, backend_.makeAdmin(ada.login), "ada should become an administrator"))
        return result_;
    note("backend: " + ada.login + " is an administrator");
    if (!signIn(ada, ada.password) || !openAdminPanel(ada)) return result_;
    if (!staffRules(mia, ada, bob)) return result_;
    if (!banAndRestore(ada, bob)) return result_;
    // Selects bob again with his current data, since coinsAndFigures() acts on whoever was looked
    // up last.
    lookUp(ada, bob.login);
    if (!coinsAndFigures(ada)) return result_;
    if (!supportTicket(bob, ada)) return result_;
    if (!playMatch(bob, 7, 3, 820) || !playMatch(mia, 12, 5, 1450)) return result_;
    if (!ranking(bob)) return result_;
    result_.finished = true;
    return result_;
}

}  // namespace

// The returned function owns a copy of the path and reads the folder anew at each call, so mail
// that arrives between two calls is found.
std::function<std::string(const std::string&)> OutboxReader(std::filesystem::path outbox) {
    return [outbox](const std::string& address) {
        // Newest first by the numbers of the name, "<time>-<counter>.eml".
        auto order = [](const std::filesystem::path& p) {
            // "1700-12.eml" gives {1700, 12} and "1700.eml" gives {1700, 0}. Compared as numbers,
            // 1700-9 comes before 1700-12, which comparing the names would turn round.
            const std::string stem = p.stem().string();
            const auto dash = stem.find('-');
            try {
                return std::pair{
                    std::stoll(stem.substr(0, dash)),
                    dash == std::string::npos ? 0LL : std::stoll(stem.substr(dash + 1))};
            } catch (const std::exception&) {
                // A name that does not begin with a number ranks as the oldest instead of ending
                // the search with an exception.
                return std::pair{0LL, 0LL};
            }
        };
        std::string newest;
        // Lower than the {0, 0} of an unnumbered name, so even such a file is taken when it is the
        // only match.
        std::pair<long long, long long> newestOrder{-1, -1};
        std::error_code ec;
        // With the error code a missing folder gives an empty range rather than an exception, and
        // the result is "".
        for (const auto& e : std::filesystem::directory_iterator(outbox, ec)) {
            if (e.path().extension() != ".eml" || order(e.path()) < newestOrder) continue;
            std::ifstream in(e.path());
            std::string mail((std::istreambuf_iterator<char>(in)), {});
            // The line break at the end keeps a longer address that starts the same from matching.
            // The test below also wants the header at the start of the mail or right after a line
            // break.
            const std::string to = "To: " + address + "\r\n";
            if (mail.rfind(to, 0) != 0 && mail.find("\r\n" + to) == std::string::npos) continue;
            newest = std::move(mail);
            newestOrder = order(e.path());
        }
        return newest;
    };
}

AccountWalkResult RunAccountWalk(const AccountWalkBackend& backend, std::uint64_t seed,
                                 const std::filesystem::path& dataDir,
                                 const std::function<void(const std::string&)>& onLine) {
    // Has to come first: Walk::start() loads the login scene by name.
    RegisterAccountScenes();
    Walk walk(backend, seed, dataDir, onLine);
    return walk.run();
}

}  // namespace game
