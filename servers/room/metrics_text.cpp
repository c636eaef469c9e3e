// Prometheus text exposition (format 0.0.4) of korvo-roomd's counters and gauges.
#include <fmt/format.h>

#include <iterator>

#include "servers/room/metrics_snapshot.h"

namespace roomd {

namespace {

void family(std::string& out, const char* name, const char* type, const char* help) {
    fmt::format_to(std::back_inserter(out), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

void sample(std::string& out, const char* name, std::uint64_t value,
            const std::string& labels = {}) {
    fmt::format_to(std::back_inserter(out), "{}{} {}\n", name,
                   labels.empty() ? "" : "{" + labels + "}", value);
}

}  // namespace

std::string renderPrometheus(const MetricsSnapshot& s) {
    std::string out;
    out.reserve(4096);
    const auto& t = s.transport;
    const auto& c = s.core;

    family(out, "korvo_roomd_uptime_seconds", "gauge", "Seconds since the daemon started.");
    fmt::format_to(std::back_inserter(out), "korvo_roomd_uptime_seconds {:.3f}\n", s.uptimeSeconds);

    family(out, "korvo_roomd_connections", "gauge", "Connections open now.");
    sample(out, "korvo_roomd_connections", t.connectionsLive);
    family(out, "korvo_roomd_connections_opened_total", "counter", "Connections accepted.");
    sample(out, "korvo_roomd_connections_opened_total", t.connectionsOpened);
    family(out, "korvo_roomd_connections_closed_total", "counter", "Connections ended, by cause.");
    sample(out, "korvo_roomd_connections_closed_total", t.connectionsClosed - t.connectionsTimedOut,
           "cause=\"closed\"");
    sample(out, "korvo_roomd_connections_closed_total", t.connectionsTimedOut,
           "cause=\"timed_out\"");
    family(out, "korvo_roomd_connections_refused_total", "counter",
           "Connections refused (host full or unknown service).");
    sample(out, "korvo_roomd_connections_refused_total", t.connectionsRefused);

    family(out, "korvo_roomd_rooms", "gauge", "Rooms open now, all regions.");
    sample(out, "korvo_roomd_rooms", c.rooms);
    family(out, "korvo_roomd_players", "gauge", "Players now, in rooms and in the lobby.");
    sample(out, "korvo_roomd_players", c.playersInRooms, "where=\"room\"");
    sample(out, "korvo_roomd_players", c.playersInLobby, "where=\"lobby\"");

    family(out, "korvo_roomd_messages_total", "counter", "Messages received and sent.");
    sample(out, "korvo_roomd_messages_total", t.messagesIn, "direction=\"in\"");
    sample(out, "korvo_roomd_messages_total", t.messagesOut, "direction=\"out\"");
    family(out, "korvo_roomd_bytes_total", "counter", "Message bytes received and sent.");
    sample(out, "korvo_roomd_bytes_total", t.bytesIn, "direction=\"in\"");
    sample(out, "korvo_roomd_bytes_total", t.bytesOut, "direction=\"out\"");
    family(out, "korvo_roomd_events_relayed_total", "counter",
           "Event deliveries, one per receiver.");
    sample(out, "korvo_roomd_events_relayed_total", c.eventsRelayed);
    family(out, "korvo_roomd_writes_refused_total", "counter", "Property writes refused.");
    sample(out, "korvo_roomd_writes_refused_total", c.refusedWrites);

    family(out, "korvo_roomd_dropped_total", "counter", "Incoming traffic dropped, by reason.");
    sample(out, "korvo_roomd_dropped_total", t.droppedMalformedDatagram,
           "reason=\"malformed_datagram\"");
    sample(out, "korvo_roomd_dropped_total", t.droppedBadChannel, "reason=\"bad_channel\"");
    for (std::size_t i = 0; i < c.dropped.size(); ++i) {
        const auto reason = static_cast<net::DropReason>(i);
        std::uint64_t value = c.dropped[i];
        // The transport drops oversized messages before the core sees them.
        if (reason == net::DropReason::Oversized) value += t.droppedOversized;
        sample(out, "korvo_roomd_dropped_total", value,
               fmt::format("reason=\"{}\"", net::dropReasonName(reason)));
    }

    family(out, "korvo_roomd_relay_delay_seconds", "summary",
           "From reading a message to the send that carried what it caused (quantiles: last 1-2 "
           "minutes).");
    for (const double q : {0.5, 0.9, 0.99, 0.999}) {
        fmt::format_to(std::back_inserter(out),
                       "korvo_roomd_relay_delay_seconds{{quantile=\"{}\"}} {:.6f}\n", q,
                       static_cast<double>(s.recentRelayDelay.quantileMicros(q)) / 1e6);
    }
    fmt::format_to(std::back_inserter(out), "korvo_roomd_relay_delay_seconds_sum {:.6f}\n",
                   static_cast<double>(t.relayDelay.sumMicros()) / 1e6);
    sample(out, "korvo_roomd_relay_delay_seconds_count", t.relayDelay.count());
    return out;
}

}  // namespace roomd
