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
    // Relay delays of the last one to two minutes, for the quantiles; the transport's
    // own histogram (since start) gives the sum and count.
    net::LatencyHistogram recentRelayDelay;
    double uptimeSeconds = 0;
};

std::string renderPrometheus(const MetricsSnapshot& snapshot);

}  // namespace roomd
