// korvo-client in a real window under Xvfb, driven by scripts: what it draws is checked
// inside the rectangles its widget dump gives, and what it does against real daemons.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/client/client_fixture.h"

namespace {

using namespace clienttest;

bool differs(Shot::Rgb a, Shot::Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
}

TEST(ClientWindow, WithoutADisplayItSaysWhatIsMissingAndExits2) {
    testsupport::ChildOptions options;
    options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"};
    const auto r = testsupport::ChildProcess::run(
        testsupport::builtProgram("apps/korvo-client/korvo-client"),
        {"--data-dir", FreshDir("nodisplay").string(), "--exit-after", "1"}, options,
        std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

// A new player registers, signs in with typed credentials and reaches the lobby.
TEST(ClientWindow, SignInFormIsDrawnAndTypedCredentialsReachTheLobby) {
    if (const std::string why = WhyNoDisplay(); !why.empty()) GTEST_SKIP() << why;
    const fs::path dir = FreshDir("signin");
    Backend backend(dir / "backend");
    ASSERT_TRUE(backend.start()) << "korvo-backend did not start";
    const std::string script = R"(
wait 1.5
shot login
click Login/SignIn/Register
until visible Login/SignUp/UserName
click Login/SignUp/UserName
type tessa1
click Login/SignUp/NickName
type Tessa
click Login/SignUp/Password
type secret-pw1
click Login/SignUp/RePassword
type secret-pw1
click Login/SignUp/Email
type tessa1@example.org
click Login/SignUp/SignUp
until visible Login/Registered/SignIn 20
click Login/Registered/SignIn
until visible Login/SignIn/UserName
click Login/SignIn/UserName
type tessa1
click Login/SignIn/Password
type secret-pw1
shot typed
click Login/SignIn/SignIn
until text Login/SignedIn/Welcome Tessa
shot signedin
click Login/SignedIn/Continue
until scene MainMenu 20
wait 1
shot lobby
quit
)";
    const ClientRun run =
        RunClient(dir, script, {"--backend", backend.url(), "--server", "127.0.0.1:9"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("shot lobby (MainMenu)"), std::string::npos) << run.out;

    const auto login = ReadShot(dir / "shots", "login");
    ASSERT_TRUE(login);
    const Shot::Rgb sky = login->at(5, 715);
    for (const char* path : {"Login/SignIn/SignIn", "Login/SignIn/UserName"}) {
        const auto w = login->widget(path);
        ASSERT_TRUE(w) << path;
        EXPECT_TRUE(differs(login->meanIn((*w)["rect"]), sky)) << path << " is not drawn";
    }
    // The password reaches the field masked, in the window and in the dump alike.
    const auto typed = ReadShot(dir / "shots", "typed");
    ASSERT_TRUE(typed);
    const auto password = typed->widget("Login/SignIn/Password");
    ASSERT_TRUE(password);
    EXPECT_EQ((*password)["state"].value("text", std::string()), "**********");
    const auto user = typed->widget("Login/SignIn/UserName");
    ASSERT_TRUE(user);
    EXPECT_EQ((*user)["state"].value("text", std::string()), "tessa1");
    // The welcome line's bold name is drawn: its rectangle holds light text pixels.
    const auto signedIn = ReadShot(dir / "shots", "signedin");
    ASSERT_TRUE(signedIn);
    const auto welcome = signedIn->widget("Login/SignedIn/Welcome");
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(differs(signedIn->meanIn((*welcome)["rect"], 0), signedIn->at(5, 715)));
    const auto lobby = ReadShot(dir / "shots", "lobby");
    ASSERT_TRUE(lobby);
    EXPECT_FALSE(lobby->widgets.empty());
}

// A person at the window: xdotool moves the real pointer of the Xvfb display, clicks the
// sign-in field and types into it; the script only waits and takes the picture.
TEST(ClientWindow, PointerAndKeyboardOfTheDisplayReachTheSignInField) {
    if (const std::string why = WhyNoDisplay(); !why.empty()) GTEST_SKIP() << why;
    if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    const fs::path dir = FreshDir("xdotool");
    fs::create_directories(dir / "shots");
    std::ofstream(dir / "script.txt") << "wait 6\nshot typed\nquit\n";
    // The first login screen stacks the sign-in window at the top: its first field sits
    // at about (640, 60) in window pixels, the window at the screen's corner.
    const std::string person =
        "sleep 3; xdotool search --sync --name Korvo windowfocus --sync mousemove 640 44 "
        "click 1 sleep 0.3 type --delay 40 ivy2";
    const std::string command =
        testsupport::builtProgram("apps/korvo-client/korvo-client") + " --data-dir " +
        (dir / "data").string() + " --script " + (dir / "script.txt").string() + " --shots " +
        (dir / "shots").string() + " --dump-widgets --backend http://127.0.0.1:9/ & " + person +
        "; wait";
    const auto r = testsupport::ChildProcess::run(
        "/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1280x720x24", "sh", "-c", command}, {},
        std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto shot = ReadShot(dir / "shots", "typed");
    ASSERT_TRUE(shot);
    const auto field = shot->widget("Login/SignIn/UserName");
    ASSERT_TRUE(field);
    EXPECT_EQ((*field)["state"].value("text", std::string()), "ivy2");
}

}  // namespace
