// An installation as `cmake --install` (and so `make install`) makes it: the programs, the
// assets they find beside them, configs that a reinstall keeps, and a systemd unit for
// each daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildOptions;
using testsupport::ChildProcess;

// Reads the whole file at once. A file that cannot be opened gives an empty string, so a missing
// file shows up as a failed search in the caller.
std::string text(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the installed programs see: no hint of the source tree.
ChildOptions outsideTheTree(const fs::path& prefix) {
    ChildOptions o;
    // The outbox lies under the prefix, so whatever is written there goes when TearDown removes
    // the tree.
    o.env = {"KORVO_SOURCE_DIR=", "KORVO_ASSETS_DIR=", "KORVO_SECRET_KEY=install-test",
             "KORVO_OUTBOX_DIR=" + (prefix / "outbox").string()};
    return o;
}

struct Installation : ::testing::Test {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the path, so each must remove it before the next installs.
    fs::path prefix = fs::temp_directory_path() / ("korvo-install-" + std::to_string(getpid()));

    // A failed install ends SetUp with a fatal failure, and gtest then skips the test body but
    // still runs TearDown.
    void SetUp() override { ASSERT_EQ(install(), 0); }
    void TearDown() override { fs::remove_all(prefix); }

    // Installs the build tree into the prefix. It returns the exit code so that callers can stop
    // with ASSERT, while the EXPECT here prints what cmake wrote. Calling it again is a reinstall
    // over the same files.
    int install() const {
        const auto r = ChildProcess::run(
            KORVO_CMAKE_COMMAND,
            {"--install", testsupport::builtProgram(""), "--prefix", prefix.string()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r.exitCode;
    }
};

TEST_F(Installation, ProgramsFindTheInstalledAssets) {
    for (const char* program : {"korvo-sim", "korvo-roomd", "korvo-backend", "korvo-keygen"})
        EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;
    EXPECT_TRUE(fs::exists(prefix / "share/korvo/assets/GameData.json"));
    EXPECT_TRUE(fs::exists(prefix / "share/korvo/assets/maps/Yard.json"));

    const auto config =
        ChildProcess::run((prefix / "bin/korvo-sim").string(), {"config"}, outsideTheTree(prefix));
    EXPECT_EQ(config.exitCode, 0) << config.err;
    EXPECT_NE(config.out.find("Weapons (13)"), std::string::npos) << config.out;
}

TEST_F(Installation, DaemonsHaveUnitsAndStartFromTheirSampleConfigs) {
    for (const char* daemon : {"korvo-roomd", "korvo-backend"}) {
        SCOPED_TRACE(daemon);
        const std::string unit =
            text(prefix / "lib/systemd/system" / (std::string(daemon) + ".service"));
        EXPECT_NE(unit.find("DynamicUser=yes"), std::string::npos) << unit;
        EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);
        // In systemd terms, a failing daemon is restarted unless it exits with status 2.
        EXPECT_NE(unit.find("RestartPreventExitStatus=2"), std::string::npos);
        // The program and its config path are looked for separately, so the directories in front
        // of them are not pinned.
        EXPECT_NE(unit.find("/bin/" + std::string(daemon) + " --config "), std::string::npos);
        EXPECT_NE(unit.find("/korvo/" + std::string(daemon) + ".json"), std::string::npos);
    }
    // The mask drops the set-id and sticky bits, leaving the comparison to the nine access bits:
    // 0600.
    EXPECT_EQ(fs::status(prefix / "etc/korvo/korvo-backend.env").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the secrets file must be the owner's only";

    // The sample configs are valid: each daemon starts from its own (on free ports here).
    ChildProcess roomd((prefix / "bin/korvo-roomd").string(),
                       {"--config", (prefix / "etc/korvo/korvo-roomd.json").string(), "--listen",
                        "127.0.0.1:0", "--metrics", "127.0.0.1:0"},
                       outsideTheTree(prefix));
    // Waiting for the line means SIGTERM reaches a daemon that is already listening, so exit code
    // 0 speaks for its shutdown.
    EXPECT_TRUE(roomd.waitForLine("listening on"));
    EXPECT_EQ(roomd.stop(SIGTERM), 0);
    // The database is put under the prefix too, for TearDown to remove.
    ChildProcess backend(
        (prefix / "bin/korvo-backend").string(),
        {"--config", (prefix / "etc/korvo/korvo-backend.json").string(), "--listen", "127.0.0.1:0",
         "--db", "sqlite:" + (prefix / "backend.sqlite").string()},
        outsideTheTree(prefix));
    EXPECT_TRUE(backend.waitForLine("listening on", std::chrono::seconds(10)));
    EXPECT_EQ(backend.stop(SIGTERM), 0);
}

TEST_F(Installation, ReinstallKeepsEditedConfigs) {
    const fs::path config = prefix / "etc/korvo/korvo-roomd.json";
    std::ofstream(config) << R"({"regions": "eu,us"})";
    ASSERT_EQ(install(), 0);
    EXPECT_EQ(text(config), R"({"regions": "eu,us"})");
    // The edited config has no "listen" key, so finding one shows that the sample holds the
    // shipped text and not the edit.
    EXPECT_NE(text(prefix / "etc/korvo/korvo-roomd.json.sample").find("\"listen\""),
              std::string::npos);
}

}  // namespace
