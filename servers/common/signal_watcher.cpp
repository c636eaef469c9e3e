// The watcher waits with a short time-out so that it notices its own end without a signal.
#include "servers/common/signal_watcher.h"

#include <pthread.h>
#include <signal.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <ctime>

#include "servers/common/daemon_log.h"

namespace daemonkit {

namespace {

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void SignalWatcher::blockSignals() {
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A peer that goes away mid-write must end that write with an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
}

SignalWatcher::SignalWatcher(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
    thread_ = std::thread([this] {
        const sigset_t set = watchedSignals();
        const timespec wait{0, 100'000'000};
        while (!done_.load()) {
            const int sig = sigtimedwait(&set, nullptr, &wait);
            if (sig == SIGHUP) {
                reopenLogFile();
            } else if (sig == SIGINT || sig == SIGTERM) {
                spdlog::info("signal {} ({}): stopping", sig, sig == SIGINT ? "SIGINT" : "SIGTERM");
                onStop_(sig);
            }
        }
    });
}

SignalWatcher::~SignalWatcher() {
    done_.store(true);
    if (thread_.joinable()) thread_.join();
}

}  // namespace daemonkit
