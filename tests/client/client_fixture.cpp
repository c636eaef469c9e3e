// Running the window client in tests and reading what it drew.
#include "tests/client/client_fixture.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

namespace clienttest {

namespace {

// The options of a window client's run. The GL driver and the desktop bus keep some
// allocations for the life of the process; a sanitizer build's leak check at exit would
// fail every window run on them, so it is off for the client (the tests' own code and the
// servers keep it).
testsupport::ChildOptions windowOptions() {
    testsupport::ChildOptions options;
    // Backend::start() hands the backend the same secret.
    options.env = {std::string("KORVO_SECRET_KEY=") + kSecret, "ASAN_OPTIONS=detect_leaks=0"};
    return options;
}

// One short run of the client on a fresh Xvfb screen: whether a window with a 3.3 core
// context can be made here. Only the client's own "no display" exit (2) and xvfb-run's
// failure to start its server count as "cannot"; anything else is the client's fault and
// is left to the tests to report.
std::string probeDisplay() {
    // The first tool that is missing ends the probe, and its name becomes the reason the tests are
    // skipped.
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/Xvfb", "/usr/bin/xauth"})
        if (::access(tool, X_OK) != 0)
            return std::string(tool) + " is not installed (scripts/setup installs xvfb and xauth)";
    const fs::path data =
        fs::temp_directory_path() / ("korvo-client-probe-" + std::to_string(::getpid()));
    // With -a xvfb-run looks for a free display number, so test programs running side by side
    // don't fight over one screen.
    const auto r = testsupport::ChildProcess::run(
        "/usr/bin/xvfb-run",
        {"-a", "-s", "-screen 0 1280x720x24",
         testsupport::builtProgram("apps/korvo-client/korvo-client"), "--data-dir", data.string(),
         "--fixed-dt", "0.02", "--exit-after", "0.1"},
        windowOptions(), std::chrono::seconds(30));
    // The error_code overload keeps a failed clean-up from throwing out of the probe.
    std::error_code ec;
    fs::remove_all(data, ec);
    // Returns the text from the mark to the end of its line, without what stands before the mark.
    // If no newline follows, the length comes out larger than what is left and substr takes the
    // rest.
    auto firstLine = [](const std::string& text, const std::string& mark) {
        const auto at = text.find(mark);
        if (at == std::string::npos) return std::string();
        return text.substr(at, text.find('\n', at) - at);
    };
    // Exit code 2 is not enough without the client's message. Such a run goes on to the xvfb-run
    // checks, and if they find nothing either, the empty answer lets the tests run and show the
    // failure.
    if (r.exitCode == 2) {
        if (auto line = firstLine(r.err, "korvo-client: no"); !line.empty()) return line;
    }
    if (r.exitCode != 0) {
        if (auto line = firstLine(r.err, "xvfb-run: error"); !line.empty()) return line;
        if (auto line = firstLine(r.err, "Xvfb failed"); !line.empty()) return line;
    }
    return {};
}

}  // namespace

// The process id keeps programs running at once apart, but a name used twice in one program wipes
// the earlier folder.
fs::path FreshDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() /
                         ("korvo-client-test-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string WhyNoDisplay() {
    static const std::string why = probeDisplay();
    return why;
}

// A point off the picture gives the nearest edge pixel: on a 1280x720 shot, at(-3, 800) reads
// column 0, row 719. The shot must hold at least one pixel.
Shot::Rgb Shot::at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // Three bytes a pixel, row after row: at width 1280, the pixel (5, 5) starts at (5 * 1280 + 5)
    // * 3 = 19215.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// If several entries have the same path, the first in the dump wins. A shot read without a widget
// file has null here, so the loop finds nothing.
std::optional<nlohmann::json> Shot::widget(const std::string& path) const {
    for (const auto& e : widgets)
        if (e.value("path", std::string()) == path) return e;
    return std::nullopt;
}

namespace {

// Calls `each` for every pixel inside a dumped rectangle shrunk by `inset`.
template <typename F>
void forEachIn(const Shot& shot, const nlohmann::json& rect, int inset, F&& each) {
    const int x0 = static_cast<int>(rect["x"].get<double>()) + inset;
    const int w = static_cast<int>(rect["w"].get<double>()) - 2 * inset;
    const int h = static_cast<int>(rect["h"].get<double>()) - 2 * inset;
    // The dump's y runs up from the bottom; the picture's rows run down from the top.
    const int top = shot.height - static_cast<int>(rect["y"].get<double>()) - inset - h;
    // On a 720-row shot, a rectangle with y 100, h 50 and inset 2 gives h = 46 and top = 720 - 100
    // - 2 - 46 = 572, so rows 572 to 617 are visited. If the inset uses up the whole rectangle,
    // `each` is not called.
    for (int y = top; y < top + h; ++y)
        for (int x = x0; x < x0 + w; ++x) each(shot.at(x, y));
}

}  // namespace

int Shot::whiteIn(const nlohmann::json& rect) const {
    int n = 0;
    // All three channels must reach 235, so a bright but coloured pixel doesn't count.
    forEachIn(*this, rect, 0, [&](Rgb p) { n += p.r >= 235 && p.g >= 235 && p.b >= 235; });
    return n;
}

Shot::Rgb Shot::meanIn(const nlohmann::json& rect, int inset) const {
    long r = 0, g = 0, b = 0, n = 0;
    forEachIn(*this, rect, inset, [&](Rgb p) { r += p.r, g += p.g, b += p.b, ++n; });
    // Nothing was visited, so there is no mean to divide for; black stands in for it.
    if (n == 0) return {0, 0, 0};
    return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

int Shot::shades(double share) const {
    std::map<int, long> counts;
    // Each channel is cut to five bits and the three are packed into one key: (200, 100, 50)
    // becomes 25, 12, 6 and the key 25 * 1024 + 12 * 32 + 6 = 25990.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        ++counts[(rgb[i] / 8) << 10 | (rgb[i + 1] / 8) << 5 | rgb[i + 2] / 8];
    const long total = static_cast<long>(rgb.size() / 3);
    int n = 0;
    // With a share of 0.01, a 1280x720 picture has 921600 pixels and a colour needs 9216 of them
    // to count.
    for (const auto& [colour, count] : counts)
        if (count >= share * total) ++n;
    return n;
}

std::optional<Shot> ReadShot(const fs::path& dir, const std::string& name) {
    Shot s;
    int channels = 0;
    // The last argument makes stb_image deliver three channels whatever the file holds, which the
    // indexing in at() and shades() relies on.
    unsigned char* data =
        stbi_load((dir / (name + ".png")).c_str(), &s.width, &s.height, &channels, 3);
    if (!data) return std::nullopt;
    s.rgb.assign(data, data + static_cast<std::size_t>(s.width) * s.height * 3);
    stbi_image_free(data);
    std::ifstream json(dir / (name + ".json"));
    // Parsing without exceptions: broken JSON leaves a discarded value, a missing file leaves
    // null, and the shot is returned either way. Just an unreadable picture makes ReadShot fail.
    if (json) s.widgets = nlohmann::json::parse(json, nullptr, false);
    std::ifstream scene(dir / (name + ".scene.json"));
    if (scene) s.scene = nlohmann::json::parse(scene, nullptr, false);
    return s;
}

ClientRun RunClient(const fs::path& dir, const std::string& script,
                    const std::vector<std::string>& args, int timeoutSeconds) {
    fs::create_directories(dir / "shots");
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before the client starts.
    std::ofstream(dir / "script.txt") << script;
    // Arguments before the program's path belong to xvfb-run, those after it to the client.
    std::vector<std::string> all = {"-a",
                                    "-s",
                                    "-screen 0 1280x720x24",
                                    testsupport::builtProgram("apps/korvo-client/korvo-client"),
                                    "--data-dir",
                                    (dir / "data").string(),
                                    "--script",
                                    (dir / "script.txt").string(),
                                    "--shots",
                                    (dir / "shots").string(),
                                    "--fixed-dt",
                                    "0.02",
                                    "--dump-widgets"};
    all.insert(all.end(), args.begin(), args.end());
    const auto r = testsupport::ChildProcess::run("/usr/bin/xvfb-run", all, windowOptions(),
                                                  std::chrono::seconds(timeoutSeconds));
    return {r.exitCode, r.out, r.err};
}

std::vector<ClientRun> RunClients(const fs::path& dir, const std::vector<std::string>& scripts,
                                  const std::vector<std::string>& args,
                                  const std::vector<std::vector<std::string>>& ownArgs,
                                  int timeoutSeconds) {
    fs::create_directories(dir / "shots");
    // xvfb-run takes a single command, so the clients share its screen by being background jobs of
    // one shell line.
    std::string command;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const std::string n = std::to_string(i);
        std::ofstream(dir / ("script-" + n + ".txt")) << scripts[i];
        // A code left by an earlier run in this folder would otherwise pass for this run's if the
        // client never got to write its own.
        fs::remove(dir / ("client-" + n + ".rc"));
        command += "(" + testsupport::builtProgram("apps/korvo-client/korvo-client") +
                   " --data-dir " + (dir / ("data-" + n)).string() + " --script " +
                   (dir / ("script-" + n + ".txt")).string() + " --shots " +
                   (dir / "shots").string() + " --fixed-dt 0.02 --dump-widgets";
        // Quoted so that the shell hands over an argument with spaces as one word.
        for (const std::string& a : args) command += " '" + a + "'";
        if (i < ownArgs.size())
            for (const std::string& a : ownArgs[i]) command += " '" + a + "'";
        // The echo must come straight after the client, as $? holds the status of the last
        // command. Client 1 thus leaves client-1.out, client-1.err and client-1.rc.
        command += " >" + (dir / ("client-" + n + ".out")).string() + " 2>" +
                   (dir / ("client-" + n + ".err")).string() + "; echo $? >" +
                   (dir / ("client-" + n + ".rc")).string() + ") & ";
    }
    // Without the wait the shell would end at once, and xvfb-run would take the screen away from
    // clients still running.
    command += "wait";
    // The result is not used: a plain wait exits with 0 whatever its jobs returned, so the outcome
    // is read from each client's files.
    testsupport::ChildProcess::run("/usr/bin/xvfb-run",
                                   {"-a", "-s", "-screen 0 1280x720x24", "sh", "-c", command},
                                   windowOptions(), std::chrono::seconds(timeoutSeconds));
    std::vector<ClientRun> runs(scripts.size());
    // A file that can't be opened reads as empty text.
    auto read = [](const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string rc = read(dir / ("client-" + n + ".rc"));
        // No code on file means the client was cut off before its end, for instance by the
        // timeout; -1 keeps that apart from a clean exit.
        runs[i].exitCode = rc.empty() ? -1 : std::atoi(rc.c_str());
        runs[i].out = read(dir / ("client-" + n + ".out"));
        runs[i].err = read(dir / ("client-" + n + ".err"));
    }
    return runs;
}

// The nick is typed at sign-up and then looked for in the welcome text, which ties the sign-in to
// the account just made. The script ends in a newline, so another part can be appended directly.
std::string SignUpAndEnterLobby(const std::string& user, const std::string& nick) {
    return "wait 1\n"
           "click Login/SignIn/Register\n"
           "until visible Login/SignUp/UserName\n"
           "click Login/SignUp/UserName\ntype " +
           user +
           "\n"
           "click Login/SignUp/NickName\ntype " +
           nick +
           "\n"
           "click Login/SignUp/Password\ntype secret-pw1\n"
           "click Login/SignUp/RePassword\ntype secret-pw1\n"
           "click Login/SignUp/Email\ntype " +
           user +
           "@example.org\n"
           "click Login/SignUp/SignUp\n"
           "until visible Login/Registered/SignIn 20\n"
           "click Login/Registered/SignIn\n"
           "until visible Login/SignIn/UserName\n"
           "click Login/SignIn/UserName\ntype " +
           user +
           "\n"
           "click Login/SignIn/Password\ntype secret-pw1\n"
           "click Login/SignIn/SignIn\n"
           "until text Login/SignedIn/Welcome " +
           nick +
           "\n"
           "click Login/SignedIn/Continue\n"
           "until scene MainMenu 20\n";
}

// Needs a second client running JoinFirstRoom() at the same time, since it waits for two players
// and a ready row in Team2 before it clicks Start. The clients share one shots folder, hence the
// a- and b- prefixes.
std::string OpenRoomAndStart() {
    return "click MainMenu/Windows/TopMenu/CreateRoom\n"
           "until visible MainMenu/Windows/CreateRoom/Create\n"
           "click MainMenu/Windows/CreateRoom/Create\n"
           "until visible MainMenu/WaitingRoom/Screen/Start\n"
           "until text MainMenu/WaitingRoom/Screen/PlayerCount 2 PLAYERS\n"
           "until text MainMenu/WaitingRoom/Screen/Players/Team2/Rows/WaitingPlayer/Ready READY\n"
           "shot a-waiting\n"
           "click MainMenu/WaitingRoom/Screen/Start\n"
           "until scene Yard 30\n";
}

// Both room shots come before the click on Ready, because that click lets the master start the
// match and leave the waiting room behind.
std::string JoinFirstRoom() {
    return "until visible MainMenu/Windows/RoomList/Rooms/RoomInfo/Join 20\n"
           "shot b-list\n"
           "click MainMenu/Windows/RoomList/Rooms/RoomInfo/Join\n"
           "until visible MainMenu/WaitingRoom/Screen/Leave\n"
           "wait 1\n"
           "shot b-waiting\n"
           "click MainMenu/WaitingRoom/Screen/Ready\n"
           "until scene Yard 40\n";
}

bool RoomServer::start() {
    // Port 0 has the system pick a free port, so the real number must be read from the line the
    // daemon prints.
    process_ = std::make_unique<testsupport::ChildProcess>(
        testsupport::builtProgram("servers/room/korvo-roomd"),
        std::vector<std::string>{"--listen", "127.0.0.1:0"});
    auto line = process_->waitForLine("listening on");
    // The match points into the text of `line`, which must therefore outlive it.
    std::smatch m;
    if (!line || !std::regex_search(*line, m, std::regex(R"(127\.0\.0\.1:(\d+))"))) return false;
    // Until this is set, address() gives port 0, so call it after start() has returned true.
    port_ = std::stoi(m[1].str());
    return true;
}

Backend::Backend(fs::path dir) : dir_(std::move(dir)) {
    // The parameter has been moved from, so the rest of the constructor must use dir_.
    fs::create_directories(dir_);
    // With e-mail verification off, the script from SignUpAndEnterLobby() can sign in right after
    // signing up. The low Argon2 limits keep password hashing cheap.
    std::ofstream(dir_ / "backend.json")
        << R"({"argon_ops_limit": 1, "argon_mem_limit": 8192, "require_email_verification": false,
               "outbox_dir": ")"
        << dir_.string() << R"("})";
}

bool Backend::start() {
    testsupport::ChildOptions options;
    options.env = {std::string("KORVO_SECRET_KEY=") + kSecret};
    // The accounts are kept in dir_, so backends given different folders share none. The
    // constructor has already written the configuration named here.
    process_ = std::make_unique<testsupport::ChildProcess>(
        testsupport::builtProgram("servers/backend/korvo-backend"),
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--db",
                                 "sqlite:" + (dir_ / "accounts.sqlite").string(), "--config",
                                 (dir_ / "backend.json").string(), "--quiet"},
        options);
    auto line = process_->waitForLine("listening on");
    std::smatch m;
    if (!line || !std::regex_search(*line, m, std::regex(R"(127\.0\.0\.1:(\d+))"))) return false;
    // As with RoomServer, url() holds the real port once start() has returned true.
    port_ = std::stoi(m[1].str());
    return true;
}

}  // namespace clienttest
