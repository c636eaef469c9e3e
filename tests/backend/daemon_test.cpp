// The korvo-backend program itself: refuses to start without a secret, serves on the
// address it is given, and exits cleanly on SIGTERM.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

// Runs the built korvo-backend as a child process and judges it from outside, by its exit code,
// its HTTP answer and the database file it leaves. start() spawns it with a chosen environment and
// waitExit() collects the result, so each started process has to be handed to waitExit() once.
extern char** environ;

namespace {

std::string program() {
    const char* dir = std::getenv("KORVO_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/servers/backend/korvo-backend";
}

pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> all = {program()};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of all, so that vector must not change from here on.
    // posix_spawn needs the closing null in both arrays.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs = env;
    for (char** e = environ; *e; ++e) {
        // A secret inherited from the caller's shell is dropped, or the test that starts without
        // one would find it.
        if (std::string(*e).rfind("KORVO_SECRET_KEY=", 0) != 0) envs.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Polls 100 times at 50 ms, about five seconds, then kills the process and returns -1. Death by a
// signal gives 128 plus its number, so an unhandled SIGTERM is 143, not 0.
int waitExit(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Binding to port 0 lets the kernel pick a free port, and closing the socket releases it for the
// daemon.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

TEST(Daemon, RefusesToStartWithoutASecret) {
    auto dir =
        std::filesystem::temp_directory_path() / ("korvo-daemon-" + std::to_string(getpid()));
    pid_t pid = start({"--db", "sqlite:" + (dir / "a.sqlite").string(), "--quiet"}, {});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitExit(pid), 2);
    std::filesystem::remove_all(dir);
}

TEST(Daemon, ServesAndStopsCleanlyOnSigterm) {
    auto dir =
        std::filesystem::temp_directory_path() / ("korvo-daemon-" + std::to_string(getpid()));
    int port = freePort();
    pid_t pid =
        start({"--listen", "127.0.0.1:" + std::to_string(port), "--db",
               "sqlite:" + (dir / "b.sqlite").string(), "--quiet"},
              {"KORVO_SECRET_KEY=daemon-test", "KORVO_OUTBOX_DIR=" + (dir / "outbox").string()});
    ASSERT_GT(pid, 0);
    std::string body;
    // The daemon needs time to open its port, so failed connections are retried.
    for (int i = 0; i < 100 && body.empty(); ++i) {
        httplib::Client client("127.0.0.1", port);
        if (auto res = client.Get("/kx_Init.php")) {
            body = res->body;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_EQ(body, "127.0.0.1|1.0");
    kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(pid), 0);
    // The test never creates dir, so this file shows that the daemon made the directory itself.
    EXPECT_TRUE(std::filesystem::exists(dir / "b.sqlite"));
    std::filesystem::remove_all(dir);
}

}  // namespace
