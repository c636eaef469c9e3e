// korvo-roomd's service loop: the ENet host, the room core it drives, the connection and
// room log lines, and the metrics it publishes, until asked to stop.
#pragma once

#include <atomic>

#include "servers/room/daemon_options.h"

namespace roomd {

class RoomDaemon {
  public:
    explicit RoomDaemon(DaemonOptions options);
    // Serves until `stop` turns true (a signal handler sets it); the process exit code.
    int run(const std::atomic<bool>& stop);

  private:
    DaemonOptions options_;
};

}  // namespace roomd
