// korvo-roomd: the realtime room service over UDP. Parses its flags, sets up the log and
// the signal watcher and runs the daemon until SIGINT or SIGTERM.
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>

#include "servers/common/daemon_log.h"
#include "servers/common/signal_watcher.h"
#include "servers/room/daemon_options.h"
#include "servers/room/room_daemon.h"

int main(int argc, char** argv) {
    daemonkit::SignalWatcher::blockSignals();
    int exitCode = 0;
    auto options = roomd::parseDaemonOptions(argc, argv, exitCode);
    if (!options) return exitCode;
    std::string error;
    if (!daemonkit::setupLogging(options->logFile, error)) {
        std::fprintf(stderr, "korvo-roomd: %s\n", error.c_str());
        return 2;
    }
    std::atomic<bool> stopRequested{false};
    daemonkit::SignalWatcher signals([&](int) { stopRequested.store(true); });
    roomd::RoomDaemon daemon(std::move(*options));
    return daemon.run(stopRequested);
}
