// Relayed event deliveries per second through the server core alone: rooms of 8, each
// event a 64-byte payload sent to the other seven, delivered to a sender that only counts.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/net/protocol.h"
#include "platform/net/server_core.h"
#include "platform/net/wire.h"

namespace {

using namespace net;

struct CountingSender : ServerSender {
    std::uint64_t sends = 0, bytes = 0;
    void send(ConnectionId, std::span<const std::uint8_t> b, Delivery) override {
        ++sends;
        bytes += b.size();
    }
    void close(ConnectionId, CloseReason) override {}
};

// Builds one encoded message: the writer appends to the local buffer, which is returned once the
// callback has filled it.
std::vector<std::uint8_t> msg(auto&& fill) {
    std::vector<std::uint8_t> out;
    WireWriter w(out);
    fill(w);
    return out;
}

void BM_RelayEventsRoomsOf8(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    constexpr int kPerRoom = 8;
    CountingSender sender;
    ServerConfig config;
    config.maxRelayBytesPerSecond = 0;  // the clock stands still here: no rate to keep
    ServerCore core(config, sender);
    std::uint64_t now = 1;
    // Ids run on across rooms, eight to a room: room 0 holds 1 to 8, room 1 holds 9 to 16. The
    // loop below relies on them having no gaps.
    ConnectionId id = 1;
    for (int r = 0; r < rooms; ++r)
        for (int p = 0; p < kPerRoom; ++p, ++id) {
            core.onConnected(id, "bench", now);
            // Each connection says hello before it asks for a room. The array header must equal
            // the number of values after it, here the type, the version and four strings.
            core.onReceived(id, msg([&](WireWriter& w) {
                                w.array(6)
                                    .u(std::uint8_t(MsgType::Hello))
                                    .u(kProtocolVersion)
                                    .str("1.0")
                                    .str("eu")
                                    .str("p" + std::to_string(id))
                                    .str("u" + std::to_string(id));
                            }),
                            Delivery::Reliable, now);
            std::string room = "room" + std::to_string(r);
            // The first player of each room creates it, so the room exists by the time the other
            // seven join by name.
            if (p == 0)
                core.onReceived(id, msg([&](WireWriter& w) {
                                    w.array(4)
                                        .u(std::uint8_t(MsgType::CreateRoom))
                                        .str(room)
                                        .table({{"maxPlayers", 8}})
                                        .table({});
                                }),
                                Delivery::Reliable, now);
            else
                core.onReceived(id, msg([&](WireWriter& w) {
                                    w.array(5)
                                        .u(std::uint8_t(MsgType::JoinRoom))
                                        .str(room)
                                        .str("")
                                        .table({})
                                        .nil();
                                }),
                                Delivery::Reliable, now);
        }
    // A 64-byte payload: a table holding 59 bytes of game data.
    auto payload = encodeValue(NetValue(NetTable{{"d", NetValue::Bytes(59, 7)}}));
    // Encoded once, outside the timed loop. Nothing in the message names its sender, which the
    // core gets from the connection id, so the same bytes serve every player.
    auto event = msg([&](WireWriter& w) {
        w.array(6)
            .u(std::uint8_t(MsgType::RaiseEvent))
            .u(42)
            .bin(payload)
            .u(std::uint8_t(ReceiverGroup::Others))
            .array(0)
            .u(std::uint8_t(EventCaching::DoNotCache));
    });
    // Taken after the setup, so that only events relayed by the loop are counted.
    const std::uint64_t before = core.stats().eventsRelayed;
    ConnectionId next = 1;
    // The setup leaves id one past the last connection: with one room it ends at 9, and last is 8.
    const ConnectionId last = id - 1;
    for (auto _ : state) {
        core.onReceived(next, event, Delivery::Unreliable, now);
        // Senders take turns and wrap to 1 after the last, so each room gets eight events in a row
        // before the next room's turn.
        next = next == last ? 1 : next + 1;
    }
    const std::uint64_t delivered = core.stats().eventsRelayed - before;
    // Items are deliveries, not messages received: at seven receivers an event, 10 iterations
    // count as 70.
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
    state.counters["deliveries/s"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
}
// One room is 8 connections, 125 rooms are 1000; comparing the two shows what the number of rooms
// costs.
BENCHMARK(BM_RelayEventsRoomsOf8)->Arg(1)->Arg(125);

}  // namespace

BENCHMARK_MAIN();
