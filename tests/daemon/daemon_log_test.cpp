// The daemons' log: UTC stamps ending in "Z", warnings and errors kept apart from
// information, and a log file that starts afresh when reopened after a rotation.
#include "servers/common/daemon_log.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DaemonLog, FileLinesAreUtcAndReopenedAfterRotation) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const fs::path dir = fs::temp_directory_path() / ("korvo-log-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path log = dir / "daemon.log";
    std::string error;
    ASSERT_TRUE(daemonkit::setupLogging(log.string(), error)) << error;
    spdlog::info("before the rotation");
    // Renaming does not touch the open file: the logger keeps writing to it under its new name
    // until it is told to reopen. The next line logged therefore belongs to daemon.log.1.
    fs::rename(log, dir / "daemon.log.1");
    spdlog::info("still the old file");
    daemonkit::reopenLogFile();
    spdlog::info("after the rotation");

    const std::string old = contents(dir / "daemon.log.1");
    EXPECT_TRUE(std::regex_search(
        old, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z info before the rotation\n)")))
        << old;
    EXPECT_NE(old.find("still the old file"), std::string::npos);
    const std::string fresh = contents(log);
    // Reopening logs a line of its own, and that line has to land in the new file.
    EXPECT_NE(fresh.find("info SIGHUP: log file " + log.string() + " reopened"), std::string::npos)
        << fresh;
    EXPECT_NE(fresh.find("after the rotation"), std::string::npos);
    EXPECT_EQ(fresh.find("before the rotation"), std::string::npos);
    // Escape followed by a bracket starts a terminal colour sequence.
    EXPECT_EQ(fresh.find("\033["), std::string::npos) << "no colours in a file";

    // The parent directory does not exist and is not created for the caller, so setup fails and
    // puts the reason in error.
    EXPECT_FALSE(daemonkit::setupLogging((dir / "missing" / "x.log").string(), error));
    EXPECT_NE(error.find("cannot open the log file"), std::string::npos) << error;
    fs::remove_all(dir);
}

}  // namespace
