// The account scenes end to end: korvo-backend as its own program on a free loopback port
// (SQLite, an outbox folder, a trusted identity provider), and bob, mia and ada walking
// through "Login" and "AdminPanel" in three Worlds of this process. Ada becomes staff the
// way an operator makes one: the backend restarts with --staff.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <regex>

#include "game/sim_account.h"
#include "platform/identity/key_pair.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;

// Runs the real backend program and plays three accounts through the client scenes against it,
// then compares the messages they saw and the final ranking. A helper class writes the
// configuration, starts the program and learns its port; the walk gets that address, the shared
// secret, the outbox folder and the provider keys, and calls back to restart the backend when a
// staff member is needed. The database file and the port outlast that restart, so accounts and the
// client's address stay valid. The secret must be the same on both sides, so it is defined once
// here.
constexpr const char* kSecret = "walk-secret";

class Backend {
  public:
    // Prepares the folder and configuration without starting anything. The stream closes when the
    // constructor ends, so the file is complete before start() passes its path on.
    explicit Backend(fs::path dir) : dir_(std::move(dir)) {
        fs::create_directories(dir_ / "outbox");
        // The backend gets only the public key, as the "google" provider; the whole pair stays
        // here so that the walk can sign identity tokens the backend will accept.
        const identity::KeyPair keys = identity::KeyPair::generate();
        providerKeys = keys;
        std::ofstream config(dir_ / "backend.json");
        config << R"({"argon_ops_limit": 1, "argon_mem_limit": 8192,
                     "require_email_verification": true, "max_login_attempts": 20,
                     "outbox_dir": ")"
               << (dir_ / "outbox").string() << R"(", "game_data_file": ")"
               << (fs::path(KORVO_SOURCE_DIR) / "assets" / "GameData.json").string()
               << R"(", "identity_providers": {"google": ")"
               << identity::publicKeyLine(keys.publicKey) << R"("}})";
    }

    // Starts (or restarts) the program; the first start picks a free port, later ones keep it.
    bool start(const std::vector<std::string>& extra = {}) {
        // The old process has to be stopped first, because the new one listens on the same port
        // and opens the same database.
        if (process_) process_->stop(SIGTERM);
        std::vector<std::string> args = {
            "--listen", "127.0.0.1:" + std::to_string(port_),
            "--db",     "sqlite:" + (dir_ / "accounts.sqlite").string(),
            "--config", (dir_ / "backend.json").string(),
            "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        testsupport::ChildOptions options;
        options.env = {std::string("KORVO_SECRET_KEY=") + kSecret};
        process_ = std::make_unique<ChildProcess>(
            testsupport::builtProgram("servers/backend/korvo-backend"), args, options);
        // This line is both the sign that the program is ready and the one place where the chosen
        // port can be learned. If it doesn't come or holds no port, start() returns false.
        auto line = process_->waitForLine("listening on");
        std::smatch m;
        if (!line || !std::regex_search(*line, m, std::regex(R"(127\.0\.0\.1:(\d+))")))
            return false;
        // The match refers into the text held by line, so it must be read while line is still
        // alive.
        port_ = std::stoi(m[1].str());
        return true;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    const fs::path& dir() const { return dir_; }
    identity::KeyPair providerKeys;

  private:
    fs::path dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// Compares whole lines, so a message with anything added at its end does not count as seen.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(AccountWalk, BobMiaAndAdaThroughTheAccountScenes) {
    // The process ID in the name keeps parallel runs apart, and the removal clears what an earlier
    // process with the same ID may have left.
    const fs::path dir = fs::temp_directory_path() / ("korvo-walk-" + std::to_string(getpid()));
    fs::remove_all(dir);
    Backend server(dir);
    ASSERT_TRUE(server.start()) << "korvo-backend did not start";

    game::AccountWalkBackend b;
    b.baseUrl = server.url();
    b.secretKey = kSecret;
    // Must be the folder written to the configuration as "outbox_dir", since the walk reads its
    // mail from there.
    b.latestMail = game::OutboxReader(dir / "outbox");
    // Restarts with the extra --staff argument. The port is kept, so baseUrl, copied above, still
    // leads to the new process.
    b.makeAdmin = [&](const std::string& login) { return server.start({"--staff", login}); };
    b.providerKeys = server.providerKeys;
    const game::AccountWalkResult r = game::RunAccountWalk(b, 5, dir / "players");

    // The transcript is built before any check so that each failure below can print everything the
    // players saw.
    std::string transcript;
    for (const auto& l : r.lines) transcript += l + "\n";
    // These failures don't stop the test, so all of them are listed before the ASSERT ends it.
    for (const auto& f : r.failures) ADD_FAILURE() << f;
    ASSERT_TRUE(r.ok()) << transcript;
    // A walk may succeed with steps left out; here none may be.
    EXPECT_TRUE(r.skipped.empty());
    // What each player saw on the way; every step also checked its own outcome.
    for (const char* line : {
             "bob/Login: Register success!",
             "bob/Login: Welcome <b>Bob</b>",
             "bob/Login: Authenticating previous session user...",
             "bob/Login: The username or password you've entered are incorrect!",
             "bob/Login: The username or password you've entered are incorrect!, attempts left: 3",
             "bob/Login: 05m:00s",
             "bob/Login: 04m:59s",
             "bob/Login: Wrong Reset Key.",
             "bob/Login: your password has been reset successfully, you can sign in now.",
             "mia/Login: Unknown error: Identity token refused: forged",
             "mia/Login: Unknown error: Identity token refused: expired",
             "mia/Login: Welcome <b>Mia</b>",
             "mia/AdminPanel: Admins can't be banned.",
             "mia/AdminPanel: Only Admins can rise other Admins or Moderators.",
             "ada/AdminPanel: Player role changed.",
             "ada/AdminPanel: Player banned.",
             "bob/Login: You has been permanently <b>banned</b> from the game due cheating by Ada.",
             "ada/AdminPanel: Player account restored",
             "ada/AdminPanel: <b>Coins:</b> 1250",
             "ada/AdminPanel: <b>Coins:</b> 1150",
             "ada/AdminPanel: Players: 3",
             "bob/Login: Summited!",
             "bob/Login: Found them: refunded.",
             "bob/Login: Close ticket!",
         })
        EXPECT_TRUE(has(r.lines, line)) << "missing: " << line << "\n" << transcript;
    // The ranking by score, nicknames only, staff tagged.
    EXPECT_EQ(r.ranking,
              (std::vector<std::string>{"1. Mia [Moderator]  score 1450  kills 12  deaths 5",
                                        "2. Bob  score 820  kills 7  deaths 3",
                                        "3. Ada [Admin]  score 0  kills 0  deaths 0"}));
    // Reached only if no ASSERT above has ended the test; otherwise the database, outbox and
    // player data stay on disk.
    fs::remove_all(dir);
}

}  // namespace
