// The sign-in scene against scripted answers: the start sequence and its failures, the
// wrong-password count and the block screen, the remembered session, the ban screen, the
// error table, registration, the reset key, and what never reaches a log.
#include <optional>

#include "account/kx_data_base.h"
#include "account/kx_data_base_utils.h"
#include "account/kx_login_block_screen.h"
#include "platform/engine/calendar.h"
#include "platform/engine/prefs.h"
#include "tests/account/scene_fixture.h"

namespace {

using namespace accounttest;

struct LoginScene : SceneTest {
    // Looked up at each use, because startScene can load the scene again within one test.
    kx_Veyra* veyra() { return kx_Veyra::Instance(); }
    void startScene() {
        load(game::kLoginScene);
        settle();
        world.stepFor(0.6f);  // the start sequence waits half a second before its questions
        settle();
    }
    // Retypes both fields and sets the toggle each time, so nothing carries over from an earlier
    // attempt. The sign-in form must be on show. A failed ASSERT here leaves only this helper, not
    // the calling test.
    void signIn(const std::string& user, const std::string& pass, bool remember = false) {
        type("Login/SignIn/UserName", user);
        type("Login/SignIn/Password", pass);
        widget<engine::ui::Toggle>("Login/SignIn/Remember")->setIsOn(remember);
        ASSERT_TRUE(press("Login/SignIn/SignIn"));
        settle();
    }
};

TEST_F(LoginScene, StartSequenceEndsAtTheFormWithTheClientsAddress) {
    startScene();
    EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kSignInPanel);
    EXPECT_EQ(veyra()->CurrentIp(), "10.0.0.7");
    EXPECT_FALSE(veyra()->IsLoadingShown());
    EXPECT_TRUE(shown("Login/SignIn/Guest"));
    // Connectivity, start-up information, the address check and the ban list, in order.
    std::vector<std::string> order;
    // The order is taken from what the server received, not from the scene's own state.
    for (const auto& s : backend.seen()) order.push_back(s.script);
    EXPECT_EQ(order, (std::vector<std::string>{"/", "kx_Init", "kx_BanList", "kx_BanList"}));
}

// What the start sequence does with an answer it cannot go on with.
TEST_F(LoginScene, StartSequenceStopsOnAnUnusableAnswer) {
    // With the connectivity check off, the start-up information is the first question whose answer
    // matters, so each case tests that answer alone.
    settings.checkInternetConnection = false;
    kx_VeyraDataBase::SetInstance(settings);
    struct Case {
        const char* name;
        Answer init;
        const char* window;
    };
    // A usable answer is the client's address and the game version with a bar between them. The
    // first case has no bar, the second fails by its status, and the third reads well but names
    // another version.
    for (const Case& c : {Case{"no bar", {200, "<html>portal</html>"}, "Login/NoConnection"},
                          Case{"HTTP error", {500, "oops"}, "Login/NoConnection"},
                          Case{"old game", {200, "10.0.0.7|2.0"}, "Login/Outdated"}}) {
        backend.answer = [&](const Seen& s) -> std::optional<Answer> {
            if (s.script == "kx_Init") return c.init;
            // Returning nothing leaves the request to the fixture's standard answer.
            return std::nullopt;
        };
        startScene();
        EXPECT_TRUE(shown(c.window)) << c.name;
        EXPECT_FALSE(veyra()->IsLoadingShown()) << c.name;
        // The ban list is the next thing asked for, so no request for it shows that the sequence
        // went no further.
        EXPECT_TRUE(backend.to("kx_BanList").empty()) << c.name << ": the sequence stops";
    }
    EXPECT_TRUE(world.log().contains("<html>portal</html>"));
}

TEST(BlockScreen, CountdownShowsTheTotalMinutesAndSeconds) {
    struct Case {
        long seconds;
        const char* shows;
    };
    // Minutes are not carried into hours, so 3600 seconds show as 60m. 299 is 4 times 60 plus 59,
    // and a negative rest is shown as zero.
    for (const Case& c : {Case{300, "05m:00s"}, Case{299, "04m:59s"}, Case{59, "00m:59s"},
                          Case{3600, "60m:00s"}, Case{0, "00m:00s"}, Case{-4, "00m:00s"}}) {
        char out[32];
        kx_LoginBlockScreen::FormatCountdown(c.seconds, out);
        EXPECT_STREQ(out, c.shows) << c.seconds;
    }
}

// Algorithm 6: the attempts-left text once fewer than 4 remain; the fifth failure blocks
// for 300 s on the world's clock, and the block screen counts the total seconds down.
TEST_F(LoginScene, WrongPasswordsCountDownThenBlockFor300Seconds) {
    backend.answer = [](const Seen& s) -> std::optional<Answer> {
        if (s.script == "kx_Login") return Answer{401, "Wrong user name or password."};
        return std::nullopt;
    };
    startScene();
    // Counting starts at five. The first failure leaves four, which is not yet fewer than four, so
    // its text has no number. The next three leave 3, 2 and 1.
    const char* expected[] = {
        "The username or password you've entered are incorrect!",
        "The username or password you've entered are incorrect!, attempts left: 3",
        "The username or password you've entered are incorrect!, attempts left: 2",
        "The username or password you've entered are incorrect!, attempts left: 1"};
    for (const char* message : expected) {
        signIn("bob", "nope");
        EXPECT_EQ(text("Login/Log"), message);
    }
    signIn("bob", "nope");
    EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kBlockedPanel);
    // The count is back at five as soon as the block starts, so after the block the player has a
    // full set of attempts.
    EXPECT_EQ(veyra()->remaingAttempts, 5);
    EXPECT_FALSE(widget<engine::ui::Button>("Login/Blocked/SignIn")->IsInteractable());
    // Settling takes some time on the same clock, so the first second may already be gone.
    const std::string first = text("Login/Blocked/Countdown");
    EXPECT_TRUE(first == "05m:00s" || first == "04m:59s") << first;
    // Stops short of 300 seconds with room for the time spent settling. The next step brings the
    // total to at least 301.5 seconds, which is past the end.
    world.stepFor(297.5f);
    EXPECT_TRUE(kx_DataBaseUtils::IsLoginBlocked());
    world.stepFor(4.0f);
    EXPECT_FALSE(kx_DataBaseUtils::IsLoginBlocked());
    EXPECT_TRUE(widget<engine::ui::Button>("Login/Blocked/SignIn")->IsInteractable());
    // Reads the button's own flag, because the sign-in panel that holds it need not be the one on
    // show.
    EXPECT_TRUE(engine::ui::FindWidget(world, "Login/SignIn/Guest")->activeSelf())
        << "the guest button is offered again";
}

// The block screen with what a stored end can hold.
TEST_F(LoginScene, BlockScreenReleasesOnPassedShortOrUnreadableEndsAndCapsTheCountdown) {
    using namespace std::chrono;
    const auto now = engine::Calendar::NowOrSystem();
    struct Case {
        const char* name;
        std::function<void()> store;
        bool blocked;
        const char* shows;
    };
    // The end is stored under an encrypted name, so the test needs the same name to plant an
    // unreadable value and to see that the entry is gone.
    const std::string key = kx_DataBaseUtils::Encrypt("qvad.ll.time");
    // Rounding up to a whole second gives an end less than one second ahead, which already counts
    // as over. An end 30 hours ahead cannot come from a 300 second block on a steady clock, so the
    // player stays blocked but the countdown is held to five minutes.
    for (const Case& c : {
             Case{"passed", [&] { kx_DataBaseUtils::SetLoginBlockedUntil(now - 5s); }, false, ""},
             Case{"under a second",
                  [&] { kx_DataBaseUtils::SetLoginBlockedUntil(ceil<seconds>(now) + 0s); }, false,
                  ""},
             Case{"unreadable", [&] { engine::PlayerPrefs::SetString(key, "not a date"); }, false,
                  ""},
             Case{"clock set back",
                  [&] { kx_DataBaseUtils::SetLoginBlockedUntil(now + hours(30)); }, true,
                  "05m:00s"},
         }) {
        c.store();
        startScene();
        EXPECT_EQ(veyra()->CurrentPanel() == kx_Veyra::kBlockedPanel, c.blocked) << c.name;
        // Leaving the panel and coming back opens the block screen in every case, including those
        // where the start sequence did not choose it.
        veyra()->ChangePanel(kx_Veyra::kSignInPanel);
        veyra()->ChangePanel(kx_Veyra::kBlockedPanel);
        EXPECT_EQ(text("Login/Blocked/Countdown"), c.shows) << c.name;
        EXPECT_EQ(widget<engine::ui::Button>("Login/Blocked/SignIn")->IsInteractable(), !c.blocked)
            << c.name;
        if (!c.blocked) {
            // A released block removes its stored end, so the next start does not have to judge it
            // again.
            EXPECT_FALSE(engine::PlayerPrefs::HasKey(key)) << c.name << ": the value goes";
        }
        // The block that is still valid would otherwise carry over into whatever runs next.
        kx_DataBaseUtils::ClearLoginBlock();
    }
}

TEST_F(LoginScene, RememberedSessionKeepsTheTokenNeverThePassword) {
    backend.answer = [](const Seen& s) -> std::optional<Answer> {
        // The token holds colons itself, to test how the remembered value is taken apart.
        if (s.script == "kx_Login")
            return Answer{200, signInAnswer("bob", "Bob", 0, "tok:with:colons")};
        return std::nullopt;
    };
    startScene();
    signIn("bob", "hunter22", true);
    EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kSignedInPanel);
    EXPECT_EQ(text("Login/SignedIn/Welcome"), "Welcome <b>Bob</b>");
    // The value is a kind, the login name and the token, parted by colons. Only the first two
    // colons separate, and everything after them is the token.
    EXPECT_EQ(kx_DataBaseUtils::GetRememberCredentials(), "0:bob:tok:with:colons");

    // The next start signs in with the token in the session header, without a password.
    kx_DataBase::Instance()->SignOut();
    startScene();
    // Kept in a local because the reference below points into it.
    const auto logins = backend.to("kx_Login");
    const Seen& restore = logins.back();
    EXPECT_EQ(restore.authorization, "Bearer tok:with:colons");
    EXPECT_EQ(restore.fields.count("password"), 0u);
    EXPECT_EQ(restore.fields.at("name"), "bob");
    EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kSignedInPanel);
    EXPECT_TRUE(kx_DataBase::Instance()->CacheAccessToken.empty())
        << "a token sign-in leaves no password to compare with";
}

TEST_F(LoginScene, RefusedOrForeignRememberedValuesAreDeletedAndTheFormShown) {
    backend.answer = [](const Seen& s) -> std::optional<Answer> {
        if (s.script == "kx_Login") return Answer{401, "Sign in first."};
        return std::nullopt;
    };
    // The first value is well formed and is refused by the backend. The others cannot be used as
    // they stand: no separators, an unknown kind, and an empty token.
    for (const char* stored : {"0:bob:expired-token", "bob", "9:bob:tok", "0:bob:"}) {
        kx_DataBaseUtils::SaveRememberCredentials(stored);
        startScene();
        EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kSignInPanel) << stored;
        EXPECT_TRUE(kx_DataBaseUtils::GetRememberCredentials().empty()) << stored;
        EXPECT_EQ(veyra()->remaingAttempts, 5) << stored << ": a stale token is no wrong password";
    }
}

TEST_F(LoginScene, ABannedRecordShowsTheBanEvenWhenTheListLacksIt) {
    backend.answer = [](const Seen& s) -> std::optional<Answer> {
        // Status 3 marks the record as banned. The sign-in answer itself says success, so the
        // status has to be looked at before the player is let in.
        if (s.script == "kx_Login") return Answer{200, signInAnswer("bob", "Bob", 3, "")};
        return std::nullopt;
    };
    startScene();
    signIn("bob", "hunter22");
    EXPECT_TRUE(shown("Login/Banned"));
    EXPECT_NE(veyra()->CurrentPanel(), kx_Veyra::kSignedInPanel);
    EXPECT_FALSE(kx_DataBase::IsUserLogged());
}

TEST_F(LoginScene, AnswersWithoutTheSuccessLineGoThroughTheErrorTable) {
    std::string reply;
    backend.answer = [&](const Seen& s) -> std::optional<Answer> {
        if (s.script == "kx_Login") return Answer{200, reply};
        return std::nullopt;
    };
    startScene();
    struct Case {
        const char* answer;
        const char* shows;
    };
    // Known codes have their own text, and an unknown number is quoted. Other text is shown behind
    // "Unknown error:". An answer that starts with success but does not read gets a fixed text, so
    // its raw bytes do not reach the screen.
    for (const Case& c :
         {Case{"1", "User with this name not exist"}, Case{"2", "Password is incorrect!"},
          Case{"6", "Email can't be send."},
          Case{"7", "Your account is not active yet, verify your email to active."},
          Case{"9", "User or email is not found, or they are not of the same account."},
          Case{"12", "Error code not define: 12"},
          Case{"Too many failed sign-ins, try again in 9 seconds.",
               "Unknown error: Too many failed sign-ins, try again in 9 seconds."},
          Case{"success\nid|notanumber", "Unknown error: the sign-in answer is malformed."},
          Case{"success\nname|\xff\xfe", "Unknown error: the sign-in answer is malformed."}}) {
        reply = c.answer;
        // Code 7 moves to another panel, so the form is brought back before each attempt.
        veyra()->ChangePanel(kx_Veyra::kSignInPanel);
        signIn("bob", "pw");
        EXPECT_EQ(text("Login/Log"), c.shows) << c.answer;
        // If this stayed set, the next sign-in would be taken for a second press and send nothing.
        EXPECT_FALSE(veyra()->isRequesting);
    }
    EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kSignInPanel);
    // Repeated on its own because the loop checks only the text, while this code also changes the
    // panel.
    reply = "7";
    signIn("bob", "pw");
    EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kNotActivePanel);
}

TEST_F(LoginScene, TransportErrorsEndTheRequestAndADoublePressSendsOnce) {
    startScene();
    // A changed copy, so the fixture's settings can be put back afterwards.
    kx_VeyraDataBase down = settings;
    down.PhpHostPath = "http://127.0.0.1:1/game";  // nothing listens there
    kx_VeyraDataBase::SetInstance(down);
    type("Login/SignIn/UserName", "bob");
    type("Login/SignIn/Password", "pw");
    press("Login/SignIn/SignIn");
    veyra()->Login("bob", "pw");  // the second press while the first runs
    settle();
    EXPECT_FALSE(veyra()->isRequesting);
    EXPECT_NE(text("Login/Log").find("Error: "), std::string::npos) << text("Login/Log");
    kx_VeyraDataBase::SetInstance(settings);
    // Set after the failed attempt, so it serves only the pair of presses that reaches the server.
    backend.answer = [](const Seen& s) -> std::optional<Answer> {
        if (s.script == "kx_Login") return Answer{401, "no"};
        return std::nullopt;
    };
    press("Login/SignIn/SignIn");
    veyra()->Login("bob", "pw");
    settle();
    // The attempts at the dead address did not arrive here, so the one request comes from the last
    // two calls, the button and the direct one.
    EXPECT_EQ(backend.to("kx_Login").size(), 1u);
}

TEST_F(LoginScene, RegistrationSendsTheFormAndReadsTheTakenNickname) {
    // The backend's code for a nickname in use. It is compared as sent, with its leading zeros.
    std::string reply = "008";
    backend.answer = [&](const Seen& s) -> std::optional<Answer> {
        if (s.script == "kx_Register") return Answer{200, reply};
        return std::nullopt;
    };
    startScene();
    press("Login/SignIn/Register");
    type("Login/SignUp/UserName", "bob");
    type("Login/SignUp/NickName", "Bobby");
    type("Login/SignUp/Password", "hunter22");
    type("Login/SignUp/RePassword", "hunter22");
    type("Login/SignUp/Email", "bob@example.org");
    press("Login/SignUp/SignUp");
    settle();
    EXPECT_EQ(text("Login/Log"), "This Nickname is already taken.");
    reply = "success";
    // The fields are not typed again, so this also needs the form to keep its contents after a
    // refusal.
    press("Login/SignUp/SignUp");
    settle();
    EXPECT_EQ(text("Login/Log"), "Register success!");
    EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kRegisteredPanel);
    const auto registrations = backend.to("kx_Register");
    const auto& form = registrations.back().fields;
    EXPECT_EQ(form.at("email"), "bob@example.org");
    // The address sent is the one learned in the start sequence, so registration depends on that
    // having finished.
    EXPECT_EQ(form.at("uIP"), "10.0.0.7");
    EXPECT_EQ(form.at("emailVerification"), "0");
    // The hash covers the login name followed directly by the password, in that order and with no
    // separator.
    EXPECT_EQ(form.at("hash"), kx_DataBaseUtils::CreateSecretHash("bobhunter22"));
}

TEST_F(LoginScene, ResetSendsTheTypedKeyAndShowsTheRefusal) {
    backend.answer = [](const Seen& s) -> std::optional<Answer> {
        // The script is compared first because at() throws on a missing field, and other requests
        // need not have a type.
        if (s.script == "kx_Account" && s.fields.at("type") == "3")
            return Answer{200,
                          s.fields.at("data") == "MAILED-KEY"
                              ? "success"
                              : "Wrong reset key, or the reset was not confirmed from the mail."};
        return std::nullopt;
    };
    startScene();
    press("Login/SignIn/Forgot");
    type("Login/ForgotPassword/UserName", "bob");
    type("Login/ForgotPassword/Email", "bob@example.org");
    press("Login/ForgotPassword/Send");
    settle();
    // The key form must be on show before it can be filled in, so going on without it would only
    // add misleading failures.
    ASSERT_EQ(veyra()->CurrentPanel(), kx_Veyra::kResetKeyPanel);
    type("Login/ResetKey/Key", "GUESSED");
    type("Login/ResetKey/NewPassword", "newpass1");
    type("Login/ResetKey/RePassword", "newpass1");
    press("Login/ResetKey/Reset");
    settle();
    // The backend's longer refusal is replaced by a short text of the scene's own.
    EXPECT_EQ(text("Login/Log"), "Wrong Reset Key.");
    // Only the key is typed again, so the new password has to survive the refusal.
    type("Login/ResetKey/Key", "MAILED-KEY");
    press("Login/ResetKey/Reset");
    settle();
    EXPECT_EQ(veyra()->CurrentPanel(), kx_Veyra::kSignInPanel);
    const auto resets = backend.to("kx_Account");
    EXPECT_EQ(resets.back().fields.at("type"), "3");
    EXPECT_EQ(resets.back().fields.at("data"), "MAILED-KEY");
}

TEST_F(LoginScene, FullLogsNeverHoldTheSessionTicketOrPassword) {
    // Full logging writes out the answers, which makes it the setting under which a secret would
    // show up.
    settings.FullLogs = true;
    kx_VeyraDataBase::SetInstance(settings);
    backend.answer = [](const Seen& s) -> std::optional<Answer> {
        if (s.script == "kx_Login")
            return Answer{200, signInAnswer("bob", "Bob", 0, "secret-token")};
        return std::nullopt;
    };
    startScene();
    signIn("bob", "hunter22", true);
    // Proves that the answer was logged at all. Without it, the checks below would also pass on an
    // empty log.
    ASSERT_TRUE(world.log().contains("Login Result: success"));
    for (const char* secret : {"secret-token", "ticket-1", "hunter22"})
        EXPECT_FALSE(world.log().contains(secret)) << secret;
}

}  // namespace
