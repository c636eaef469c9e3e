// Child server processes for the load program, read through /proc.
#include "bench/room/load_server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Runs a server program as a child process and samples its CPU time, memory and scheduling while
// it lives. A successful start stores the pid that the other methods work from, so take the
// samples between start and stop. stop ends the child, collects its exit status and sets the pid
// back to -1.
extern char** environ;

namespace load {

std::uint16_t pickFreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. If a step
    // fails, the result stays 0.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

ServerProcess::ServerProcess(std::string program, std::vector<std::string> args,
                             std::string logPath)
    : program_(std::move(program)), args_(std::move(args)), logPath_(std::move(logPath)) {}

ServerProcess::~ServerProcess() {
    if (running()) stop(1000);
}

bool ServerProcess::start(int cpu) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added, so descriptor 1 is already the log when 2 is
    // duplicated from it. Sharing one open file keeps the two streams from overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.push_back(program_.data());
    for (auto& arg : args_) argv.push_back(arg.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const int result =
        posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        // After a failed spawn the pid's content is unspecified, so it is reset to mean no child.
        pid_ = -1;
        return false;
    }
    if (cpu >= 0) {
        // Set before the server has started threads of its own, which inherit it.
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        if (sched_setaffinity(pid_, sizeof set, &set) != 0) {
            stop(1000);
            return false;
        }
    }
    return true;
}

bool ServerProcess::running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 at once while the child still runs; the pid of an ended
    // child, or -1 on error, reads as not running.
    return waitpid(pid_, &status, WNOHANG) == 0;
}

double ServerProcess::cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which sits in parentheses and may hold spaces.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    // Skips the parenthesis and the space after it, so the first word read is field 3, the process
    // state, and the loop index matches the field numbers. At 100 ticks per second, utime 250 and
    // stime 50 give 3.0 seconds.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::uint64_t ServerProcess::residentBytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        // Drops the rest of the line so that the next word read is again a key.
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// On Linux the main thread's id equals the process id, hence the pid twice in the path. Both times
// are running totals, so an interval is the difference of two samples; an unreadable file gives
// zeros.
ThreadTimes ServerProcess::mainThreadTimes() const {
    // "run wait slices" in nanoseconds.
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                       "/schedstat");
    unsigned long long run = 0, wait = 0;
    stat >> run >> wait;
    return {static_cast<double>(run) / 1e9, static_cast<double>(wait) / 1e9};
}

int ServerProcess::stop(int graceMs) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A child ended by a signal has no exit status and gives -1, even within the grace.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    // This wait may block, since SIGKILL cannot be caught or ignored; it also keeps the child from
    // staying a zombie.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

}  // namespace load
