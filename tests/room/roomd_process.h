// Test fixture: a korvo-roomd child process on a free loopback port, its output read line
// by line, stopped by a signal. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace roomtest {

class RoomdProcess {
  public:
    // Starts korvo-roomd (from KORVO_BINARY_DIR) with `args`, plus --listen 127.0.0.1:0
    // unless they name a --listen of their own.
    explicit RoomdProcess(std::vector<std::string> args = {});
    ~RoomdProcess();
    RoomdProcess(const RoomdProcess&) = delete;
    RoomdProcess& operator=(const RoomdProcess&) = delete;

    // Waits for the "listening" line; false when the daemon exited or said nothing in time.
    bool waitReady(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::uint16_t metricsPort() const { return metricsPort_; }
    pid_t pid() const { return pid_; }

    // The first output line containing `text`, waiting for it up to `timeout`.
    std::optional<std::string> waitForLine(
        const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(3));
    std::vector<std::string> lines() const;

    // Sends `signal` and waits for the exit; the exit code, or none when it hung or died
    // of a signal.
    std::optional<int> stop(int signal,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs korvo-roomd to completion with `args` (for flag errors); exit code and output.
    static std::pair<int, std::string> runToExit(std::vector<std::string> args);

    static std::string binary();

  private:
    void readOutput(int fd);

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t metricsPort_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    bool eof_ = false;
};

}  // namespace roomtest
