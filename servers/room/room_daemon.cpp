// The daemon's loop. One thread owns the host and the core, so the core stays
// single-threaded; the metrics endpoint only ever reads a published copy.
#include "servers/room/room_daemon.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/net/enet/enet_server_transport.h"
#include "platform/net/server_core.h"
#include "servers/common/host_port.h"
#include "servers/common/listen_socket.h"
#include "servers/room/cluster_node.h"
#include "servers/room/metrics_http.h"
#include "servers/room/metrics_snapshot.h"

namespace roomd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRelayWindow = std::chrono::seconds(60);

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
}

}  // namespace

RoomDaemon::RoomDaemon(DaemonOptions options) : options_(std::move(options)) {}

int RoomDaemon::run(const std::atomic<bool>& stop) {
    const bool quiet = options_.quiet;
    options_.core.log = [quiet](std::string_view line) {
        if (!quiet) spdlog::info("{}", line);
    };
    net::EnetServerTransport transport(options_.transport);
    net::ServerCore core(options_.core, transport);
    transport.attach(net::kRoomService, core);
    if (options_.core.ticketKey) {
        // With tickets a voice user id is a player's proven name, the same one the room
        // service holds: only a player in the room may join its voice channel. Both cores
        // run on this loop, so the question is asked and answered on one thread.
        options_.services.voice.mayJoin = [&core](const std::string& userId,
                                                  const std::string& room) {
            return !userId.starts_with(net::kGuestMark) && core.isUserInRoom(userId, room);
        };
    }
    std::unique_ptr<ClusterNode> cluster;
    if (!options_.cluster.redis.empty()) {
        cluster = std::make_unique<ClusterNode>(options_.cluster);
        core.joinCluster(*cluster);
        // Lobby chat reaches the subscribers on every node; rate limits stay per node.
        options_.services.chat.onPublished = [&cluster](const std::string& channel,
                                                        std::span<const std::uint8_t> frame) {
            cluster->publishChat({channel, "", {frame.begin(), frame.end()}});
        };
        // Private messages and friends' status reach users on every node.
        options_.services.chat.onPrivate = [&cluster](const std::string& user,
                                                      std::span<const std::uint8_t> frame) {
            cluster->publishChat({"", user, {frame.begin(), frame.end()}});
        };
    }
    HostedServices services(transport, options_.services);

    std::string error;
    if (!transport.open(error)) {
        // The transport cannot tell a busy port from a foreign address; ask the socket.
        if (const auto where = daemonkit::parseHostPort(options_.transport.listen, error))
            error =
                "cannot listen on " + where->text() + ": " + daemonkit::listenFailure(*where, true);
        spdlog::error("korvo-roomd: {}", error);
        return 1;
    }
    if (cluster) {
        if (!cluster->start(error)) {
            spdlog::error("korvo-roomd: --cluster: {}", error);
            return 1;
        }
        spdlog::info("cluster node {} on {}", options_.cluster.advertise, options_.cluster.redis);
    }
    const auto listenHost =
        options_.transport.listen.substr(0, options_.transport.listen.rfind(':'));
    spdlog::info("korvo-roomd listening on {}:{} for regions {}", listenHost, transport.port(),
                 joined(options_.core.regions));

    MetricsHttp metrics;
    if (!options_.metrics.empty()) {
        if (!metrics.start(options_.metrics, error)) {
            spdlog::error("korvo-roomd: {}", error);
            return 1;
        }
        const auto metricsHost = options_.metrics.substr(0, options_.metrics.rfind(':'));
        spdlog::info("metrics on http://{}:{}/metrics", metricsHost, metrics.port());
    }

    const auto started = Clock::now();
    // Quantiles over a sliding window: what was recorded since the copy taken one to two
    // windows ago, so that a bad minute shows and then passes.
    net::LatencyHistogram windowStart, nextWindowStart;
    auto nextRotation = started + kRelayWindow;
    auto publish = [&] {
        const auto& stats = transport.stats();
        if (Clock::now() >= nextRotation) {
            windowStart = nextWindowStart;
            nextWindowStart = stats.relayDelay;
            nextRotation = Clock::now() + kRelayWindow;
        }
        MetricsSnapshot snapshot{stats,
                                 core.stats(),
                                 services.chat().stats(),
                                 services.voice().stats(),
                                 stats.relayDelay.since(windowStart),
                                 std::chrono::duration<double>(Clock::now() - started).count()};
        metrics.publish(renderPrometheus(snapshot));
    };
    if (!options_.metrics.empty()) publish();

    // With a send rate the loop turns at most that often, so each turn's flush carries
    // everything that piled up since the last one.
    const auto turn = options_.sendRate > 0
                          ? std::chrono::microseconds(1'000'000 / options_.sendRate)
                          : std::chrono::microseconds(0);
    auto nextTurn = Clock::now();
    auto nextPublish = Clock::now();
    auto nextSnapshot = Clock::now();
    // The cluster's work on this loop: this node's account of itself for the next
    // refresh, the others' as it arrives, their chat messages.
    auto serveCluster = [&] {
        if (Clock::now() >= nextSnapshot) {
            auto snapshot = core.snapshot();
            snapshot.chat = services.chat().presence();
            cluster->publish(std::move(snapshot));
            nextSnapshot = Clock::now() + std::chrono::milliseconds(cluster->refreshMs() / 2);
        }
        if (auto view = cluster->takeView()) {
            services.chat().setRemotePresence(view->chat);
            core.setClusterView(std::move(*view));
        }
        for (auto& m : cluster->takeChat()) {
            if (m.user.empty())
                services.chat().deliverPublished(m.channel, m.frame);
            else
                services.chat().deliverPrivate(m.frame);
        }
    };
    while (!stop.load()) {
        if (turn.count() > 0) {
            std::this_thread::sleep_until(nextTurn);
            nextTurn = std::max(nextTurn + turn, Clock::now());
            transport.serviceOnce(0);
        } else {
            transport.serviceOnce(5);
        }
        if (cluster) serveCluster();
        if (!options_.metrics.empty() && Clock::now() >= nextPublish) {
            publish();
            nextPublish = Clock::now() + std::chrono::milliseconds(250);
        }
    }
    spdlog::info("korvo-roomd stopping: closing {} connections", transport.stats().connectionsLive);
    transport.shutdown();
    if (cluster) cluster->stop();
    metrics.stop();
    spdlog::info("korvo-roomd stopped");
    return 0;
}

}  // namespace roomd
