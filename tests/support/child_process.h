// Test helper: one of our programs as a child process, its standard output and standard
// error read apart line by line, stopped by a signal. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A program of the build tree: KORVO_BINARY_DIR/relative (e.g. "apps/korvo-sim").
std::string builtProgram(const std::string& relative);

struct RunResult {
    int exitCode = -1;  // -1: it had to be killed, 128+N: it died of signal N
    std::string out;
    std::string err;
};

struct ChildOptions {
    // "NAME=VALUE" entries added to (or replacing in) the test's own environment;
    // "NAME=" alone removes NAME.
    std::vector<std::string> env;
    std::string input;  // written to its standard input, which is then closed
};

class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 ChildOptions options = {});
    ~ChildProcess();  // kills it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The first line of either stream containing `text`, waiting up to `timeout`; none when
    // the program ended (both streams closed) without writing it.
    std::optional<std::string> waitForLine(
        const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::vector<std::string> outLines() const;
    std::vector<std::string> errLines() const;

    void signal(int sig) const;
    // Waits for the exit; the exit code (128+N for signal N), or none when it still runs
    // after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // signal() then wait().
    std::optional<int> stop(int sig, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs a program to its end (killed after `timeout`).
    static RunResult run(const std::string& program, const std::vector<std::string>& args,
                         ChildOptions options = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

  private:
    void readStream(int fd, std::vector<std::string>& lines);

    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::thread outReader_, errReader_;
    mutable std::mutex mutex_;
    std::vector<std::string> out_, err_;
    int openStreams_ = 0;
};

}  // namespace testsupport
