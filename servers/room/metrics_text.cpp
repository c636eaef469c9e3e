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

void chatMetrics(std::string& out, const chat::ChatServerStats& c) {
    family(out, "korvo_roomd_chat_connections", "gauge", "Chat connections open now.");
    sample(out, "korvo_roomd_chat_connections", c.connections);
    family(out, "korvo_roomd_chat_signed_in", "gauge", "Chat users signed in now.");
    sample(out, "korvo_roomd_chat_signed_in", c.signedIn);
    family(out, "korvo_roomd_chat_messages_total", "counter",
           "Chat messages accepted (public, private) and delivered.");
    sample(out, "korvo_roomd_chat_messages_total", c.published, "kind=\"public\"");
    sample(out, "korvo_roomd_chat_messages_total", c.privateMessages, "kind=\"private\"");
    sample(out, "korvo_roomd_chat_messages_total", c.deliveries, "kind=\"delivered\"");
    family(out, "korvo_roomd_chat_refused_total", "counter", "Chat input refused, by reason.");
    sample(out, "korvo_roomd_chat_refused_total", c.malformed, "reason=\"malformed\"");
    sample(out, "korvo_roomd_chat_refused_total", c.oversized, "reason=\"oversized\"");
    sample(out, "korvo_roomd_chat_refused_total", c.forged, "reason=\"forged\"");
    sample(out, "korvo_roomd_chat_refused_total", c.refusedSignIns, "reason=\"sign_in\"");
    sample(out, "korvo_roomd_chat_refused_total", c.refusedOverLimit, "reason=\"over_limit\"");
    sample(out, "korvo_roomd_chat_refused_total", c.refusedOther, "reason=\"other\"");
    family(out, "korvo_roomd_chat_timed_out_total", "counter", "Silent chat clients dropped.");
    sample(out, "korvo_roomd_chat_timed_out_total", c.timedOut);
}

void voiceMetrics(std::string& out, const voice::VoiceServerStats& v) {
    family(out, "korvo_roomd_voice_frames_total", "counter",
           "Voice frames received and relayed (one per listener).");
    sample(out, "korvo_roomd_voice_frames_total", v.framesIn, "direction=\"in\"");
    sample(out, "korvo_roomd_voice_frames_total", v.framesRelayed, "direction=\"relayed\"");
    family(out, "korvo_roomd_voice_dropped_total", "counter", "Voice input dropped, by reason.");
    sample(out, "korvo_roomd_voice_dropped_total", v.droppedNotTransmitting,
           "reason=\"not_transmitting\"");
    sample(out, "korvo_roomd_voice_dropped_total", v.droppedOversized, "reason=\"oversized\"");
    sample(out, "korvo_roomd_voice_dropped_total", v.droppedNotJoined, "reason=\"not_joined\"");
    sample(out, "korvo_roomd_voice_dropped_total", v.malformed, "reason=\"malformed\"");
    family(out, "korvo_roomd_voice_joins_refused_total", "counter",
           "Voice channel joins refused (ticket, not in the room, full).");
    sample(out, "korvo_roomd_voice_joins_refused_total", v.refusedJoins);
    family(out, "korvo_roomd_voice_timed_out_total", "counter", "Silent voice clients dropped.");
    sample(out, "korvo_roomd_voice_timed_out_total", v.timedOut);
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

    family(out, "korvo_roomd_hellos_total", "counter",
           "Room service hellos with room tickets checked: guests accepted and refusals.");
    sample(out, "korvo_roomd_hellos_total", c.guests, "result=\"guest\"");
    sample(out, "korvo_roomd_hellos_total", c.refusedTickets, "result=\"bad_ticket\"");
    sample(out, "korvo_roomd_hellos_total", c.refusedUserInUse, "result=\"user_id_in_use\"");

    chatMetrics(out, s.chat);
    voiceMetrics(out, s.voice);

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
