// What korvo-roomd's metrics endpoint shows: a copy of the transport's and the core's
// counters taken on the service loop, rendered in the Prometheus text format.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/enet/enet_server_transport.h"
#include "platform/net/server_config.h"

namespace roomd {

struct MetricsSnapshot {
    net::EnetServerStats transport;
    net::ServerStats core;
    double uptimeSeconds = 0;
};

std::string renderPrometheus(const MetricsSnapshot& snapshot);

}  // namespace roomd
