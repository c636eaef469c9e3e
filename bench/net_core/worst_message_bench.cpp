// The server time of the costliest messages a client may send within the size limit
// (64 KiB): one room of 16 players, the message handled whole by the server core, the
// sends only counted. Each should stay well under a millisecond.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/message_codec.h"
#include "platform/net/protocol.h"
#include "platform/net/server_core.h"
#include "platform/net/wire.h"

namespace {

using namespace net;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLimit = 64 * 1024;  // ServerConfig::maxMessageBytes
constexpr int kPlayers = 16;

struct CountingSender : ServerSender {
    std::uint64_t sends = 0;
    void send(ConnectionId, std::span<const std::uint8_t>, Delivery) override { ++sends; }
    void close(ConnectionId, CloseReason) override {}
};

template <class R>
Bytes encoded(const R& r) {
    Bytes b;
    msg::encode(r, b);
    return b;
}

// A server core with one room of 16 players; connection 2 is a player other than the master.
struct Room16 {
    CountingSender sender;
    ServerCore core{config(), sender};
    // No relay rate: every message is handled whole, as the first one past a quiet spell.
    static ServerConfig config() {
        ServerConfig c;
        c.maxRelayBytesPerSecond = 0;
        return c;
    }
    Room16() {
        for (ConnectionId id = 1; id <= kPlayers; ++id) {
            core.onConnected(id, "bench", 1);
            const std::string nick = "p" + std::to_string(id);
            core.onReceived(id,
                            encoded(msg::Hello{.protocol = kProtocolVersion,
                                               .appVersion = "1.0",
                                               .region = "eu",
                                               .nickname = nick,
                                               .userId = nick,
                                               .roomTicket = ""}),
                            Delivery::Reliable, 1);
            if (id == 1) {
                const NetTable options{{"maxPlayers", kPlayers}};
                msg::CreateRoom m;
                m.name = "bench";
                m.options.refer(options);
                core.onReceived(id, encoded(m), Delivery::Reliable, 1);
            } else {
                msg::JoinRoom m;
                m.name = "bench";
                core.onReceived(id, encoded(m), Delivery::Reliable, 1);
            }
        }
    }
};

// The longest list of actor numbers that fits, starting at `first`, each `step` apart.
std::vector<ActorNumber> longestList(ActorNumber first, ActorNumber step) {
    std::vector<ActorNumber> out;
    std::size_t size = 16;  // the rest of the message
    for (ActorNumber a = first;; a += step) {
        size += a < 128 ? 1 : a < 256 ? 2 : a < 65536 ? 3 : 5;
        if (size > kLimit) break;
        out.push_back(a);
    }
    return out;
}

Bytes receiversEvent(const std::vector<ActorNumber>& actors) {
    msg::RaiseEvent e;
    e.code = 1;
    e.receivers = ReceiverGroup::Actors;
    e.actors = msg::IntList(actors);
    return encoded(e);
}

// Keys "k0", "k1" ... with the value 1, as many as fit in `bytes` once encoded.
NetTable manyKeys(std::size_t bytes) {
    NetTable t;
    std::size_t size = 3;  // the map's header
    for (int k = 0;; ++k) {
        std::string key = "k" + std::to_string(k);
        size += 1 + key.size() + 1;
        if (size > bytes) break;
        t.emplace(std::move(key), 1);
    }
    return t;
}

void run(benchmark::State& state, const Bytes& message) {
    if (message.size() > kLimit) {
        state.SkipWithError("the message is over the size limit");
        return;
    }
    Room16 room;
    std::uint64_t now = 2;
    for (auto _ : state) room.core.onReceived(2, message, Delivery::Reliable, ++now);
    state.counters["bytes"] = static_cast<double>(message.size());
    state.counters["sends/msg"] =
        static_cast<double>(room.sender.sends) / static_cast<double>(state.iterations());
    const auto& dropped = room.core.stats().dropped;
    std::uint64_t drops = 0;
    for (auto d : dropped) drops += d;
    state.counters["dropped/msg"] =
        static_cast<double>(drops) / static_cast<double>(state.iterations());
}

// Every number different and none an actor of the room: nothing to stop the walk early.
void BM_EventToDistinctOutsiders(benchmark::State& state) {
    run(state, receiversEvent(longestList(100, 1)));
}
BENCHMARK(BM_EventToDistinctOutsiders)->Unit(benchmark::kMicrosecond);

// The most numbers that fit (one byte each), all one outsider.
void BM_EventToOneOutsiderRepeated(benchmark::State& state) {
    run(state, receiversEvent(std::vector<ActorNumber>(kLimit - 16, 99)));
}
BENCHMARK(BM_EventToOneOutsiderRepeated)->Unit(benchmark::kMicrosecond);

// The largest payload, to every other player: 15 copies.
void BM_EventWithTheLargestPayload(benchmark::State& state) {
    const Bytes payload = encodeValue(NetValue(NetArray(kLimit - 64, NetValue())));
    msg::RaiseEvent e;
    e.code = 1;
    e.payload = payload;
    e.receivers = ReceiverGroup::Others;
    run(state, encoded(e));
}
BENCHMARK(BM_EventWithTheLargestPayload)->Unit(benchmark::kMicrosecond);

// Room properties of as many small keys as fit.
void BM_RoomPropertiesOfManyKeys(benchmark::State& state) {
    const NetTable props = manyKeys(kLimit - 1024);
    msg::SetRoomProps m;
    m.props.refer(props);
    run(state, encoded(m));
}
BENCHMARK(BM_RoomPropertiesOfManyKeys)->Unit(benchmark::kMicrosecond);

// A stream update naming as many views as fit, none of them the sender's.
void BM_StreamOfManyViews(benchmark::State& state) {
    const Bytes nil = {0xc0};
    // Each entry takes 5 bytes: its array, the view id, a byte string of one nil.
    std::vector<msg::StreamEntry> entries((kLimit - 16) / 5,
                                          msg::StreamEntry{.viewId = 5, .values = nil});
    run(state,
        encoded(msg::Stream{.seq = 1, .entries = std::span<const msg::StreamEntry>(entries)}));
}
BENCHMARK(BM_StreamOfManyViews)->Unit(benchmark::kMicrosecond);

}  // namespace
