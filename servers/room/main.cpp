// korvo-roomd: the realtime room service over UDP. Parses its flags, installs the
// SIGINT/SIGTERM handlers and runs the daemon until one of them arrives.
#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>

#include "servers/room/daemon_options.h"
#include "servers/room/room_daemon.h"

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) { stopRequested.store(true); }

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    auto options = roomd::parseDaemonOptions(argc, argv, exitCode);
    if (!options) return exitCode;

    spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%e %l %v");
    spdlog::flush_on(spdlog::level::info);

    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    roomd::RoomDaemon daemon(std::move(*options));
    return daemon.run(stopRequested);
}
