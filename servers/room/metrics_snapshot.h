// What korvo-roomd's metrics endpoint shows: a copy of the transport's, the room core's and
// the hosted chat and voice cores' counters taken on the service loop, rendered in the
// Prometheus text format.
#pragma once

#include <cstdint>
#include <string>

#include "platform/chat/chat_server_options.h"
#include "platform/net/enet/enet_server_transport.h"
#include "platform/net/server_config.h"
#include "platform/voice/voice_server.h"

namespace roomd {

struct MetricsSnapshot {
    net::EnetServerStats transport;
    net::ServerStats core;
    chat::ChatServerStats chat;
    voice::VoiceServerStats voice;
    // Relay delays of the last one to two minutes, for the quantiles; the transport's
    // own histogram (since start) gives the sum and count.
    net::LatencyHistogram recentRelayDelay;
    double uptimeSeconds = 0;
};

std::string renderPrometheus(const MetricsSnapshot& snapshot);

}  // namespace roomd
