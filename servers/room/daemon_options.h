// korvo-roomd's settings from its command line: where it listens, the regions it serves,
// how often it sends, and the limits an operator tunes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/enet/enet_server_transport.h"
#include "platform/net/server_config.h"
#include "servers/room/cluster_node.h"
#include "servers/room/hosted_services.h"

namespace roomd {

struct DaemonOptions {
    net::EnetServerOptions transport;
    net::ServerConfig core;
    std::string metrics;  // "host:port" of the metrics endpoint; empty: none
    // Outgoing flushes per second; 0 flushes after every turn (lowest delay). A lower
    // rate batches more messages per datagram at the price of up to 1/rate of delay.
    int sendRate = 0;
    bool quiet = false;   // no per-connection and per-room lines
    std::string logFile;  // empty: the console
    // Chat and voice beside the rooms. With --ticket-key, core.ticketKey and the services'
    // keys are all set to it.
    HostedServicesOptions services;
    // One node of several behind one lobby (--cluster, --advertise); none without.
    ClusterOptions cluster;
};

// Parses argv; on --help or an error, prints to stdout/stderr and returns the exit code
// through `exitCode` with no options.
std::optional<DaemonOptions> parseDaemonOptions(int argc, char** argv, int& exitCode);

}  // namespace roomd
