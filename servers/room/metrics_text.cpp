// Prometheus text exposition (format 0.0.4) of korvo-roomd's counters and gauges.
#include "servers/common/metrics_text.h"

#include "servers/room/metrics_snapshot.h"

namespace roomd {

namespace {

// Renders one MetricsSnapshot as text by appending to a single MetricsText: transport and room
// core first, then the chat and voice helpers, then the relay delay. Each family is declared
// before its samples, and every sample repeats the family name, so a rename has to change both.
// Only the snapshot passed in is read, which is why no lock is taken here; the daemon calls this
// on its service loop and publishes the returned string.
void chatMetrics(daemonkit::MetricsText& out, const chat::ChatServerStats& c) {
    out.family("korvo_roomd_chat_connections", "gauge", "Chat connections open now.");
    out.sample("korvo_roomd_chat_connections", c.connections);
    out.family("korvo_roomd_chat_signed_in", "gauge", "Chat users signed in now.");
    out.sample("korvo_roomd_chat_signed_in", c.signedIn);
    // The kinds measure different things: public and private count accepted messages, delivered
    // counts deliveries. Summing the family over kind therefore gives no useful total.
    out.family("korvo_roomd_chat_messages_total", "counter",
               "Chat messages accepted (public, private) and delivered.");
    out.sample("korvo_roomd_chat_messages_total", c.published, {{"kind", "public"}});
    out.sample("korvo_roomd_chat_messages_total", c.privateMessages, {{"kind", "private"}});
    out.sample("korvo_roomd_chat_messages_total", c.deliveries, {{"kind", "delivered"}});
    // The reason labels are literals, not taken from the field names: refusedSignIns appears as
    // sign_in. Dashboards and alerts select on these strings, so changing one ends the old series
    // and starts a new one.
    out.family("korvo_roomd_chat_refused_total", "counter", "Chat input refused, by reason.");
    out.sample("korvo_roomd_chat_refused_total", c.malformed, {{"reason", "malformed"}});
    out.sample("korvo_roomd_chat_refused_total", c.oversized, {{"reason", "oversized"}});
    out.sample("korvo_roomd_chat_refused_total", c.forged, {{"reason", "forged"}});
    out.sample("korvo_roomd_chat_refused_total", c.refusedSignIns, {{"reason", "sign_in"}});
    out.sample("korvo_roomd_chat_refused_total", c.refusedOverLimit, {{"reason", "over_limit"}});
    out.sample("korvo_roomd_chat_refused_total", c.refusedOther, {{"reason", "other"}});
    out.family("korvo_roomd_chat_timed_out_total", "counter", "Silent chat clients dropped.");
    out.sample("korvo_roomd_chat_timed_out_total", c.timedOut);
}

void voiceMetrics(daemonkit::MetricsText& out, const voice::VoiceServerStats& v) {
    // Relayed frames count once per listener: one frame passed on to three listeners adds 1 to
    // "in" and 3 to "relayed". The ratio of the two shows fan-out, not loss.
    out.family("korvo_roomd_voice_frames_total", "counter",
               "Voice frames received and relayed (one per listener).");
    out.sample("korvo_roomd_voice_frames_total", v.framesIn, {{"direction", "in"}});
    out.sample("korvo_roomd_voice_frames_total", v.framesRelayed, {{"direction", "relayed"}});
    out.family("korvo_roomd_voice_dropped_total", "counter", "Voice input dropped, by reason.");
    out.sample("korvo_roomd_voice_dropped_total", v.droppedNotTransmitting,
               {{"reason", "not_transmitting"}});
    out.sample("korvo_roomd_voice_dropped_total", v.droppedOversized, {{"reason", "oversized"}});
    out.sample("korvo_roomd_voice_dropped_total", v.droppedNotJoined, {{"reason", "not_joined"}});
    // Malformed input shares the dropped family with the three counters above, so a sum over
    // reason covers all four.
    out.sample("korvo_roomd_voice_dropped_total", v.malformed, {{"reason", "malformed"}});
    out.family("korvo_roomd_voice_joins_refused_total", "counter",
               "Voice channel joins refused (ticket, not in the room, full).");
    out.sample("korvo_roomd_voice_joins_refused_total", v.refusedJoins);
    out.family("korvo_roomd_voice_timed_out_total", "counter", "Silent voice clients dropped.");
    out.sample("korvo_roomd_voice_timed_out_total", v.timedOut);
}

}  // namespace

// The calls below fix the order of the output. The two references only shorten access to the
// snapshot, which stays unchanged.
std::string renderPrometheus(const MetricsSnapshot& s) {
    daemonkit::MetricsText out;
    const auto& t = s.transport;
    const auto& c = s.core;

    out.family("korvo_roomd_uptime_seconds", "gauge", "Seconds since the daemon started.");
    out.sample("korvo_roomd_uptime_seconds", s.uptimeSeconds);

    out.family("korvo_roomd_connections", "gauge", "Connections open now.");
    out.sample("korvo_roomd_connections", t.connectionsLive);
    out.family("korvo_roomd_connections_opened_total", "counter", "Connections accepted.");
    out.sample("korvo_roomd_connections_opened_total", t.connectionsOpened);
    out.family("korvo_roomd_connections_closed_total", "counter", "Connections ended, by cause.");
    // connectionsClosed also covers timeouts, so they are subtracted to keep the causes apart: 10
    // closed with 3 timed out gives 7 "closed" and 3 "timed_out", which add up to 10 again.
    // Exporting the raw count here would count each timeout twice in a sum over cause.
    out.sample("korvo_roomd_connections_closed_total", t.connectionsClosed - t.connectionsTimedOut,
               {{"cause", "closed"}});
    out.sample("korvo_roomd_connections_closed_total", t.connectionsTimedOut,
               {{"cause", "timed_out"}});
    out.family("korvo_roomd_connections_refused_total", "counter",
               "Connections refused (host full or unknown service).");
    out.sample("korvo_roomd_connections_refused_total", t.connectionsRefused);

    out.family("korvo_roomd_rooms", "gauge", "Rooms open now, all regions.");
    out.sample("korvo_roomd_rooms", c.rooms);
    out.family("korvo_roomd_players", "gauge", "Players now, in rooms and in the lobby.");
    out.sample("korvo_roomd_players", c.playersInRooms, {{"where", "room"}});
    out.sample("korvo_roomd_players", c.playersInLobby, {{"where", "lobby"}});

    out.family("korvo_roomd_messages_total", "counter", "Messages received and sent.");
    out.sample("korvo_roomd_messages_total", t.messagesIn, {{"direction", "in"}});
    out.sample("korvo_roomd_messages_total", t.messagesOut, {{"direction", "out"}});
    out.family("korvo_roomd_bytes_total", "counter", "Message bytes received and sent.");
    out.sample("korvo_roomd_bytes_total", t.bytesIn, {{"direction", "in"}});
    out.sample("korvo_roomd_bytes_total", t.bytesOut, {{"direction", "out"}});
    out.family("korvo_roomd_batches_total", "counter",
               "Packets that carried several messages to one client.");
    out.sample("korvo_roomd_batches_total", t.batchesOut);
    out.family("korvo_roomd_events_relayed_total", "counter",
               "Event deliveries, one per receiver.");
    out.sample("korvo_roomd_events_relayed_total", c.eventsRelayed);
    out.family("korvo_roomd_writes_refused_total", "counter", "Property writes refused.");
    out.sample("korvo_roomd_writes_refused_total", c.refusedWrites);

    out.family("korvo_roomd_dropped_total", "counter", "Incoming traffic dropped, by reason.");
    // These two reasons come from the transport alone; the loop below adds the core's reasons to
    // the same family.
    out.sample("korvo_roomd_dropped_total", t.droppedMalformedDatagram,
               {{"reason", "malformed_datagram"}});
    out.sample("korvo_roomd_dropped_total", t.droppedBadChannel, {{"reason", "bad_channel"}});
    // The array index is the numeric value of DropReason, so the order of the core's counters must
    // match the enum. Zero counts are written too, so each reason has a series from the first
    // scrape.
    for (std::size_t i = 0; i < c.dropped.size(); ++i) {
        const auto reason = static_cast<net::DropReason>(i);
        // A copy, so the transport's share can be added without touching the snapshot: 2 oversized
        // in the core and 5 in the transport give one sample of 7. A second sample with the same
        // name and labels would be a duplicate series.
        std::uint64_t value = c.dropped[i];
        // The transport drops oversized messages before the core sees them.
        if (reason == net::DropReason::Oversized) value += t.droppedOversized;
        out.sample("korvo_roomd_dropped_total", value, {{"reason", net::dropReasonName(reason)}});
    }

    out.family("korvo_roomd_cache_bytes", "gauge",
               "Bytes held in all rooms' caches for late joiners.");
    out.sample("korvo_roomd_cache_bytes", c.cacheBytes);
    out.family("korvo_roomd_passwords_total", "counter",
               "Room password tries refused: wrong, slowed (too soon after wrong ones), and "
               "connections closed for guessing.");
    out.sample("korvo_roomd_passwords_total", c.wrongPasswords, {{"result", "wrong"}});
    out.sample("korvo_roomd_passwords_total", c.slowedPasswordTries, {{"result", "slowed"}});
    out.sample("korvo_roomd_passwords_total", c.passwordDisconnects, {{"result", "closed"}});

    out.family("korvo_roomd_hellos_total", "counter",
               "Room service hellos with room tickets checked: guests accepted and refusals.");
    // Guests are accepted hellos and the other two results are refusals, so the sum over result is
    // neither a count of refusals nor of all hellos.
    out.sample("korvo_roomd_hellos_total", c.guests, {{"result", "guest"}});
    out.sample("korvo_roomd_hellos_total", c.refusedTickets, {{"result", "bad_ticket"}});
    out.sample("korvo_roomd_hellos_total", c.refusedUserInUse, {{"result", "user_id_in_use"}});

    chatMetrics(out, s.chat);
    voiceMetrics(out, s.voice);

    // The summary draws on two histograms. The quantiles use the recent window, so a slow minute
    // fades out again; the sum and count use the histogram kept since start, because rate() needs
    // values that only grow.
    out.family(
        "korvo_roomd_relay_delay_seconds", "summary",
        "From reading a message to the send that carried what it caused (quantiles: last 1-2 "
        "minutes).");
    // Delays are held in microseconds while the metric is in seconds: 2500 becomes 0.0025. The
    // cast makes sure the fraction survives the division.
    for (const double q : {0.5, 0.9, 0.99, 0.999})
        out.summaryQuantile("korvo_roomd_relay_delay_seconds", q,
                            static_cast<double>(s.recentRelayDelay.quantileMicros(q)) / 1e6);
    // Dividing the growth of the sum by the growth of the count gives the mean delay over whatever
    // period a query picks, independent of the quantile window.
    out.summaryTotals("korvo_roomd_relay_delay_seconds",
                      static_cast<double>(t.relayDelay.sumMicros()) / 1e6, t.relayDelay.count());
    return out.take();
}

}  // namespace roomd
