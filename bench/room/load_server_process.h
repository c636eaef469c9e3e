// A server under load as a child process: started on a free loopback port, watched for
// CPU time and resident memory, stopped with SIGTERM.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace load {

// Where a thread's time went, from the kernel's scheduler statistics: on a CPU, or ready
// but waiting for one; the rest of the wall time it slept.
struct ThreadTimes {
    double runSeconds = 0;
    double waitSeconds = 0;
    double asleepSeconds(double wallSeconds) const {
        const double asleep = wallSeconds - runSeconds - waitSeconds;
        return asleep > 0 ? asleep : 0;
    }
    ThreadTimes operator-(const ThreadTimes& earlier) const {
        return {runSeconds - earlier.runSeconds, waitSeconds - earlier.waitSeconds};
    }
};

// A UDP port on 127.0.0.1 that was free a moment ago.
std::uint16_t pickFreeUdpPort();

class ServerProcess {
  public:
    ServerProcess(std::string program, std::vector<std::string> args, std::string logPath);
    ~ServerProcess();
    // Starts it, pinned to `cpu` when that is not negative.
    bool start(int cpu = -1);
    bool running() const;
    // User plus system CPU time of every thread so far, in seconds.
    double cpuSeconds() const;
    std::uint64_t residentBytes() const;
    // The main thread's times so far (the servers' loops run there).
    ThreadTimes mainThreadTimes() const;
    // SIGTERM, then SIGKILL after the grace; the exit status (-1 when killed).
    int stop(int graceMs = 3000);

  private:
    std::string program_;
    std::vector<std::string> args_;
    std::string logPath_;
    pid_t pid_ = -1;
};

}  // namespace load
