// korvo-roomd as a child process for tests: fork/exec with a pipe, a reader thread.
#include "tests/room/roomd_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace roomtest {

namespace {

// Forks the daemon with stdout and stderr joined in one pipe and turns its output into lines that
// tests can wait for. A reader thread owns the read end and fills lines_ and eof_ under mutex_,
// while waitForLine polls them. waitReady takes the ports from those lines. stop and the
// destructor reap the child before joining the reader, since the thread ends only when the pipe
// does. runToExit uses no thread: it waits for the exit, then drains the pipe.
pid_t spawn(const std::vector<std::string>& args, int& outFd) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        std::string program = RoomdProcess::binary();
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& arg : copy) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers the child
        // copied from the test program.
        _exit(127);
    }
    // If the parent kept this write end, read would never report the end of output and joining the
    // reader would hang.
    close(pipeFds[1]);
    outFd = pipeFds[0];
    return pid;
}

}  // namespace

std::string RoomdProcess::binary() {
    const char* dir = std::getenv("KORVO_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/servers/room/korvo-roomd";
}

RoomdProcess::RoomdProcess(std::vector<std::string> args) {
    // Port 0 has the kernel pick a free port, so daemons can run side by side; a caller's own
    // --listen is left alone.
    if (std::find(args.begin(), args.end(), "--listen") == args.end())
        args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
    int fd = -1;
    pid_ = spawn(args, fd);
    if (pid_ > 0) reader_ = std::thread([this, fd] { readOutput(fd); });
}

RoomdProcess::~RoomdProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
}

void RoomdProcess::readOutput(int fd) {
    std::string pending;
    char buffer[4096];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        // A read can end in mid-line: "ab\ncd" stores "ab" and keeps "cd" until its newline or the
        // end of output.
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines_.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
    close(fd);
    // The unfinished last line and eof_ are set under one lock, so a waiter that sees eof_ has
    // already searched the whole output.
    std::lock_guard lock(mutex_);
    if (!pending.empty()) lines_.push_back(pending);
    eof_ = true;
}

// Each pass searches from the first line, so text printed before the call is found and a repeated
// call gives the same line. Even a zero timeout gets one look.
std::optional<std::string> RoomdProcess::waitForLine(const std::string& text,
                                                     std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            for (const auto& line : lines_)
                if (line.find(text) != std::string::npos) return line;
            if (eof_) return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::string> RoomdProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool RoomdProcess::waitReady(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return false;
    const auto line = waitForLine("listening on", timeout);
    if (!line) return false;
    std::smatch match;
    if (!std::regex_search(*line, match, std::regex(R"(listening on [^:]+:(\d+))"))) return false;
    port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
    // Metrics are optional: a daemon that prints no such line costs this short wait and still
    // counts as ready.
    if (const auto metrics = waitForLine("metrics on", std::chrono::milliseconds(200))) {
        if (std::regex_search(*metrics, match, std::regex(R"(http://[^:]+:(\d+)/)")))
            metricsPort_ = static_cast<std::uint16_t>(std::stoi(match[1]));
    }
    return true;
}

std::optional<int> RoomdProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    kill(pid_, signal);
    const auto until = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Once reaped, the id may pass to another process, so it is forgotten before a second
            // stop or the destructor could signal it.
            pid_ = -1;
            if (reader_.joinable()) reader_.join();
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;  // the destructor kills it
}

std::pair<int, std::string> RoomdProcess::runToExit(std::vector<std::string> args) {
    int fd = -1;
    const pid_t pid = spawn(args, fd);
    std::string output;
    char buffer[4096];
    ssize_t n;
    // korvo-roomd exits at once on a flag error; a daemon that starts serving instead
    // is stopped by the test's ctest timeout at worst, so bound the wait ourselves.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (true) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the child wrote before exiting stays in the pipe; read returns it, then 0 once no write
    // end is open.
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    // A child ended by a signal, such as the kill above, is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace roomtest
