// korvo-backend as an operator starts it: the README's start registers players and mails to
// the outbox, a busy port or a database that takes no write stops it, the config file is
// strict, SIGHUP reopens the log, and /healthz follows the database.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <regex>

#include "servers/backend/crypto.h"
#include "tests/backend/pg_cluster.h"
#include "tests/support/child_process.h"

namespace {

using testsupport::ChildOptions;
using testsupport::ChildProcess;
namespace fs = std::filesystem;

// Runs korvo-backend as a child process and judges it from outside, by exit code, output, HTTP
// answers and files. Each test has its own TempDir, which environment() makes the child's data
// folder. Servers listen on port 0, so the system picks a free port; servedBase() reads the
// address from the output and portOf() takes the port out of it for the HTTP client. A test must
// see the "listening on" line before it sends a request. Starts that are meant to fail go through
// ChildProcess::run, which returns the exit code and both outputs.
constexpr const char* kSecret = "operator-secret";

std::string backendProgram() { return testsupport::builtProgram("servers/backend/korvo-backend"); }

// The process number and a counter make the name unique among test programs and within one.
// Declare it before the ChildProcess that uses it: locals are destroyed in reverse order, so the
// folder outlives the child object.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("korvo-operator-" + std::to_string(getpid()) +
                                                 "-" + std::to_string(counter()++));
    TempDir() {
        fs::create_directories(path);
        fs::permissions(path, fs::perms::all, fs::perm_options::add);  // for "nobody" too
    }
    ~TempDir() { fs::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed out. An existing file of that name is replaced.
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// XDG_DATA_HOME leads the backend into the test's folder, which is why the tests look for its
// outbox and database under korvo/ there. The secret has to be kSecret, as the registration hash
// is computed with it.
ChildOptions environment(const TempDir& dir) {
    ChildOptions o;
    o.env = {"KORVO_SECRET_KEY=" + std::string(kSecret), "XDG_DATA_HOME=" + dir.path.string(),
             "KORVO_OUTBOX_DIR="};
    return o;
}

// The "http://127.0.0.1:PORT/" a started backend says it listens on, or "".
std::string servedBase(ChildProcess& backend) {
    const auto line = backend.waitForLine("listening on", std::chrono::seconds(10));
    std::smatch m;
    if (!line || !std::regex_search(*line, m, std::regex(R"((http://127\.0\.0\.1:(\d+)/))")))
        return {};
    return m[1];
}

int portOf(const std::string& base) { return std::stoi(base.substr(base.rfind(':') + 1)); }

TEST(BackendOperator, DocumentedStartRegistersAndMailsTheLinkToTheOutbox) {
    TempDir dir;
    // The README's start: a secret and an address, nothing else.
    ChildProcess backend(backendProgram(), {"--listen", "127.0.0.1:0"}, environment(dir));
    const std::string base = servedBase(backend);
    ASSERT_FALSE(base.empty()) << "not started";
    const fs::path outbox = dir.path / "korvo" / "outbox";
    EXPECT_TRUE(backend.waitForLine("mail: written to the outbox " + outbox.string()));

    httplib::Client client("127.0.0.1", portOf(base));
    client.set_read_timeout(10);
    // The hash is the MD5 of name, password and secret joined without separators, in that order.
    const auto reg = client.Post(
        "/kx_Register.php",
        httplib::Params{{"name", "ann"},
                        {"nick", "Ann"},
                        {"password", "secret1"},
                        {"email", "ann@example.org"},
                        {"hash", backend::md5Hex(std::string("ann") + "secret1" + kSecret)}});
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->body, "success");
    std::vector<fs::path> mails;
    for (const auto& e : fs::directory_iterator(outbox)) mails.push_back(e.path());
    ASSERT_EQ(mails.size(), 1u);
    std::ifstream in(mails[0]);
    const std::string mail((std::istreambuf_iterator<char>(in)), {});
    std::smatch link;
    // The dots of base are escaped so that they match only dots; base ends in a slash, so the
    // script name follows directly. Group 1 is the token, made of word characters and hyphens.
    ASSERT_TRUE(
        std::regex_search(mail, link,
                          std::regex(std::regex_replace(base, std::regex(R"([.])"), R"(\.)") +
                                     R"(kx_Register\.php\?verify=([\w-]+))")))
        << mail;
    const auto verified = client.Get("/kx_Register.php?verify=" + link[1].str());
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->body, "Your account is active now, you can sign in.");

    // This base hides the outer one inside the loop and holds only a path, as the client already
    // knows host and port.
    for (const char* base : {"/", "/game/"}) {
        const auto root = client.Get(base);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->status, 200) << base;
    }
    EXPECT_EQ(client.Get("/game/nothing.txt")->status, 404);
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(backend.stop(SIGTERM), 0);
}

TEST(BackendOperator, BusyPortAndUnwritableDatabaseStopTheStart) {
    TempDir dir;
    ChildProcess first(backendProgram(), {"--listen", "127.0.0.1:0"}, environment(dir));
    const std::string base = servedBase(first);
    ASSERT_FALSE(base.empty());
    // The second backend gets a database of its own, so the port is what the two compete for.
    const auto second =
        ChildProcess::run(backendProgram(),
                          {"--listen", "127.0.0.1:" + std::to_string(portOf(base)), "--db",
                           "sqlite:" + (dir.path / "other.sqlite").string()},
                          environment(dir));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(
        second.err.find("cannot listen on " + base.substr(7, base.size() - 8) + ": address in use"),
        std::string::npos)
        << second.err;
    // The first backend made the database that is used below, so it has to end before the file is
    // set to read-only.
    EXPECT_EQ(first.stop(SIGTERM), 0);

    // A database file that may only be read. Root may write anything, so the daemon then
    // runs as "nobody".
    const fs::path db = dir.path / "korvo" / "backend.sqlite";
    // Without an option, permissions() replaces the old bits, so no write bit is left for the
    // owner either.
    fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Clears away what the first run may have left beside the database. A missing file is no error
    // for remove().
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(db.string() + suffix);
    std::vector<std::string> args = {backendProgram(), "--listen", "127.0.0.1:0", "--db",
                                     "sqlite:" + db.string()};
    std::string program = args[0];
    // runuser takes the program as an argument, so args keeps it after "--". In the other branch
    // run() gets it as program, and it must not appear a second time.
    if (geteuid() == 0) {
        program = "/usr/sbin/runuser";
        args.insert(args.begin(), {"-u", "nobody", "--"});
    } else {
        args.erase(args.begin());
    }
    const auto readOnly = ChildProcess::run(program, args, environment(dir));
    EXPECT_EQ(readOnly.exitCode, 1) << readOnly.out << readOnly.err;
    EXPECT_NE(readOnly.err.find("readonly"), std::string::npos) << readOnly.err;
    // The start itself must fail; a backend that listens first and fails at its first write would
    // not pass.
    EXPECT_EQ(readOnly.out.find("listening"), std::string::npos) << readOnly.out;
}

TEST(BackendOperator, ConfigFileAndFlagsAreChecked) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {R"({"initial_coins": -5})", "\"initial_coins\": -5 is out of range (from 0 to"},
        {R"({"initial_coin": 5})", "unknown key \"initial_coin\""},
        {R"({"threads": "8"})", "\"threads\": wants a whole number"},
        {R"({"listen": "127.0.0.1:70000"})", "\"listen\": port 70000 is out of range 1-65535"},
        {"{\n  \"secret_key\": \"x\"\n  \"threads\": 8}", "line 3, column"},
    };
    for (const auto& [json, says] : cases) {
        const auto r = ChildProcess::run(backendProgram(), {"--config", dir.write("c.json", json)},
                                         environment(dir));
        // Bad settings end with 2, while the busy port and the read-only database above end with
        // 1.
        EXPECT_EQ(r.exitCode, 2) << json;
        EXPECT_NE(r.err.find(says), std::string::npos) << json << " -> " << r.err;
    }
    // A port above 65535, characters after the port, and a port without an address.
    for (const char* listen : {"127.0.0.1:70000", "127.0.0.1:18081x", "18081"}) {
        const auto r = ChildProcess::run(backendProgram(), {"--listen", listen}, environment(dir));
        EXPECT_EQ(r.exitCode, 2) << listen;
        EXPECT_NE(r.err.find("--listen: "), std::string::npos) << r.err;
    }
    const auto version = ChildProcess::run(backendProgram(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex(R"(^korvo-backend \d+\.\d+\.\d+)")));
}

TEST(BackendOperator, SighupReopensTheLogFile) {
    TempDir dir;
    const fs::path log = dir.path / "backend.log";
    ChildProcess backend(backendProgram(),
                         {"--listen", "127.0.0.1:0", "--log-file", log.string(), "--quiet"},
                         environment(dir));
    // A missing file reads as an empty text, so waitFor can poll a log that is not there yet, as
    // at the start and just after the rename.
    auto text = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Reads the whole file anew every 10 ms, for about 5 seconds at most.
    auto waitFor = [&](const fs::path& p, const std::string& what) {
        for (int i = 0; i < 500 && text(p).find(what) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return text(p).find(what) != std::string::npos;
    };
    ASSERT_TRUE(waitFor(log, "listening on"));
    EXPECT_TRUE(std::regex_search(
        text(log), std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z info storage: sqlite:)")))
        << text(log);
    // The backend's open file moves along with the rename and would go on receiving its lines. The
    // waits below read the old path, so they pass only once SIGHUP has made a new file there.
    fs::rename(log, dir.path / "backend.log.1");
    backend.signal(SIGHUP);
    EXPECT_TRUE(waitFor(log, "info SIGHUP: log file " + log.string() + " reopened"));
    EXPECT_EQ(backend.stop(SIGTERM), 0);
    EXPECT_TRUE(waitFor(log, "korvo-backend stopped"));
}

TEST(BackendOperator, HealthFollowsTheDatabase) {
    auto& cluster = backend::testing::PgCluster::get();
    const std::string admin = cluster.url();
    {
        pqxx::connection c(admin);
        // PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction block, hence
        // nontransaction.
        pqxx::nontransaction n(c);
        n.exec("DROP DATABASE IF EXISTS health");
        n.exec("CREATE DATABASE health");
    }
    // Replaces the database name after the last slash: ".../postgres" becomes ".../health".
    const std::string url = admin.substr(0, admin.rfind('/')) + "/health";
    TempDir dir;
    ChildProcess backend(backendProgram(), {"--listen", "127.0.0.1:0", "--db", url, "--quiet"},
                         environment(dir));
    const std::string base = servedBase(backend);
    ASSERT_FALSE(base.empty()) << "not started";
    httplib::Client client("127.0.0.1", portOf(base));
    client.set_read_timeout(10);
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    {
        // The database goes away: no new connections, the open ones ended.
        pqxx::connection c(admin);
        pqxx::nontransaction n(c);
        // The order matters: if the sessions were ended first, the backend could connect again
        // before the ban. This connection is to the admin database, so neither statement touches
        // it.
        n.exec("ALTER DATABASE health ALLOW_CONNECTIONS false");
        n.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'health'");
    }
    // The same process must now report the loss, without a restart.
    health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_EQ(health->body, "database unreachable\n");
    EXPECT_EQ(backend.stop(SIGTERM), 0) << ::testing::PrintToString(backend.errLines());
    pqxx::connection c(admin);
    pqxx::nontransaction n(c);
    // Comes after the backend has stopped, as PostgreSQL does not drop a database that still has
    // sessions.
    n.exec("DROP DATABASE health");
}

}  // namespace
