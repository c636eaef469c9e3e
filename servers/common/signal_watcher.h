// Signals of a daemon, handled on one thread of their own: SIGINT and SIGTERM ask it to
// stop, SIGHUP reopens the log file. Every other thread keeps them blocked, so a signal
// never interrupts a request or the service loop.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace daemonkit {

class SignalWatcher {
  public:
    // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread it
    // starts later, and ignores SIGPIPE: call it first in main().
    static void blockSignals();

    // Starts watching; `onStop` is called (on the watcher's thread) for each SIGINT or
    // SIGTERM with the signal's number.
    explicit SignalWatcher(std::function<void(int)> onStop);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

  private:
    std::function<void(int)> onStop_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace daemonkit
