// korvo-roomd as an operator runs it: busy ports refused, a config file as strict as the
// flags, the log format and its file reopened on SIGHUP, --version and /healthz.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/child_process.h"

namespace {

using testsupport::ChildProcess;

namespace fs = std::filesystem;

// Runs the built daemon as a child process and judges it from outside, by exit codes, console
// lines, log files and an HTTP reply. Daemons that are to keep running listen on port 0, and
// portOf reads the port they got from their startup lines. Runs that should end by themselves go
// through ChildProcess::run; the others are held as objects and must exit with 0 on SIGTERM.
// TempDir holds config and log files.
std::string roomd() { return testsupport::builtProgram("servers/room/korvo-roomd"); }

// The port of the first "<what> ... 127.0.0.1:PORT" line.
int portOf(ChildProcess& daemon, const std::string& what) {
    const auto line = daemon.waitForLine(what);
    std::smatch m;
    if (!line || !std::regex_search(*line, m, std::regex(R"(127\.0\.0\.1:(\d+))"))) return -1;
    return std::stoi(m[1]);
}

// The process id keeps test programs running side by side apart. Two of these alive in one process
// would share the directory, and the first destroyed would remove it for both.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("korvo-roomd-op-" + std::to_string(getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before a child opens the path. Writing a name again replaces its contents, as the
        // bad.json loop does.
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
};

TEST(RoomdOperator, BusyPortsAreRefused) {
    ChildProcess first(roomd(), {"--listen", "127.0.0.1:0", "--metrics", "127.0.0.1:0"});
    const int udp = portOf(first, "listening on");
    const int metrics = portOf(first, "metrics on");
    ASSERT_GT(udp, 0);
    ASSERT_GT(metrics, 0);
    // The second case listens on port 0, so only its metrics port can clash.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--listen", "127.0.0.1:" + std::to_string(udp)},
             {"--listen", "127.0.0.1:0", "--metrics", "127.0.0.1:" + std::to_string(metrics)}}) {
        const auto r = ChildProcess::run(roomd(), args, {}, std::chrono::seconds(10));
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("address in use"), std::string::npos) << r.err;
    }
    EXPECT_EQ(first.stop(SIGTERM), 0);
}

TEST(RoomdOperator, ConfigFileSetsFlagsAndIsCheckedLikeThem) {
    TempDir dir;
    const std::string good = dir.write("good.json", R"({"regions": "eu,us", "max_rooms": 5})");
    ChildProcess daemon(roomd(), {"--config", good, "--listen", "127.0.0.1:0"});
    EXPECT_TRUE(daemon.waitForLine("for regions eu,us"));
    EXPECT_EQ(daemon.stop(SIGTERM), 0);

    // In the last case column 16 is the second comma: the brace is 1, "quiet" 2 to 8, the colon 9,
    // the space 10, true 11 to 14, the first comma 15.
    const std::pair<std::string, std::string> bad[] = {
        {R"({"max_rooms": 0})", "\"max_rooms\": Value 0 not in range"},
        {R"({"max_room": 5})", "unknown key \"max_room\""},
        {R"({"listen": "127.0.0.1:70000"})", "--listen: port 70000 is out of range"},
        {"{\"quiet\": true,,}", "line 1, column 16"},
    };
    for (const auto& [json, says] : bad) {
        const auto r = ChildProcess::run(roomd(), {"--config", dir.write("bad.json", json)});
        EXPECT_EQ(r.exitCode, 2) << json;
        EXPECT_NE(r.err.find(says), std::string::npos) << json << " -> " << r.err;
    }
}

TEST(RoomdOperator, LogsInUtcAndReopensItsFileOnSighup) {
    TempDir dir;
    const fs::path log = dir.path / "roomd.log";
    ChildProcess daemon(roomd(), {"--listen", "127.0.0.1:0", "--log-file", log.string()});
    // With a log file the console stays quiet; wait for the file instead.
    for (int i = 0; i < 500 && !fs::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Opens the path afresh on each call. A missing file reads as empty, so the loop after the
    // rename can poll before the new log exists.
    auto text = [&](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (int i = 0; i < 500 && text(log).find("listening on") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::regex_search(
        text(log),
        std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z info korvo-roomd listening on )")))
        << text(log);

    // The daemon's open file follows the rename to roomd.log.1; a new roomd.log appears only when
    // the daemon opens the name again.
    fs::rename(log, dir.path / "roomd.log.1");
    daemon.signal(SIGHUP);
    for (int i = 0; i < 500 && text(log).find("reopened") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(text(log).find("info SIGHUP: log file " + log.string() + " reopened"),
              std::string::npos);
    EXPECT_EQ(daemon.stop(SIGTERM), 0) << "SIGHUP must not end the daemon";
    EXPECT_NE(text(log).find("korvo-roomd stopped"), std::string::npos);
    // The stop line must be in the new file alone, which shows that the daemon let go of the old
    // one.
    EXPECT_EQ(text(dir.path / "roomd.log.1").find("stopped"), std::string::npos);
    EXPECT_TRUE(daemon.outLines().empty());
}

TEST(RoomdOperator, VersionAndHealth) {
    const auto version = ChildProcess::run(roomd(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex(R"(^korvo-roomd \d+\.\d+\.\d+)")))
        << version.out;

    ChildProcess daemon(roomd(), {"--listen", "127.0.0.1:0", "--metrics", "127.0.0.1:0"});
    const int metrics = portOf(daemon, "metrics on");
    ASSERT_GT(metrics, 0);
    httplib::Client client("127.0.0.1", metrics);
    client.set_read_timeout(2);
    const auto health = client.Get("/healthz");
    // The result is dereferenced below, so a failed request has to end the test here.
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    // Information on stdout, nothing on stderr, no colours off a terminal.
    EXPECT_TRUE(daemon.errLines().empty());
    for (const auto& line : daemon.outLines()) EXPECT_EQ(line.find('\033'), std::string::npos);
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
}

}  // namespace
