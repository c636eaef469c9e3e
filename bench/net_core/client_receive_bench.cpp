// A client receiving one tick of a 16-actor room: every other actor's stream update (a
// position, a rotation and three game values) and four events with table payloads, from
// its link to its listener. Counts allocations per tick after warm-up (the target is 0)
// and the time per message.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/alloc_counter.h"
#include "platform/net/client.h"
#include "platform/net/message_codec.h"
#include "platform/net/messages.h"
#include "platform/net/protocol.h"
#include "platform/net/wire.h"

namespace {

using namespace net;
using Bytes = std::vector<std::uint8_t>;

constexpr int kActors = 16;
constexpr std::size_t kBufferBytes = 1500;  // as the ENet link: one datagram's worth

// A link that hands the client one tick of a room at every poll: the other actors' stream
// updates (with the next sequence number, as a real sender's) and four events, each in a
// buffer the client gave back, as the ENet link does.
class TickLink final : public ClientLink {
  public:
    std::vector<Bytes> handshake;  // delivered at the first poll
    std::vector<Bytes> events;     // encoded once
    Bytes values;                  // one actor's stream values, encoded once
    std::uint32_t seq = 0;

    bool connect(const std::string&) override { return true; }
    void send(std::span<const std::uint8_t>, Delivery) override {}
    void disconnect() override {}
    LinkState state() const override { return LinkState::Connected; }
    int roundTripMs() const override { return 0; }
    void recycle(std::vector<std::uint8_t>&& buffer) override {
        spare_.push_back(std::move(buffer));
    }
    void poll(std::vector<LinkEvent>& out) override {
        if (!connected_) {
            connected_ = true;
            out.push_back(LinkEvent{LinkEvent::Kind::Connected, {}, CloseReason::ClientLeft});
            for (auto& m : handshake) deliver(out).assign(m.begin(), m.end());
            return;
        }
        ++seq;
        for (ActorNumber a = 2; a <= kActors; ++a) {
            const msg::StreamEntry entry{.viewId = a * kViewIdsPerActor + 1, .values = values};
            msg::encode(msg::StreamMsg{.sender = a,
                                       .seq = seq,
                                       .time = 1000 + seq,
                                       .entries = std::span<const msg::StreamEntry>(&entry, 1)},
                        deliver(out));
        }
        for (auto& m : events) deliver(out).assign(m.begin(), m.end());
    }

  private:
    Bytes& deliver(std::vector<LinkEvent>& out) {
        Bytes b;
        if (!spare_.empty()) {
            b = std::move(spare_.back());
            spare_.pop_back();
        }
        b.reserve(kBufferBytes);
        out.push_back(LinkEvent{LinkEvent::Kind::Received, std::move(b), CloseReason::ClientLeft});
        return out.back().bytes;
    }
    bool connected_ = false;
    std::vector<Bytes> spare_;
};

struct CountingListener : ClientListener {
    std::uint64_t streams = 0, events = 0;
    double sum = 0;
    void onStreamRead(ViewId, const NetArray& values, const MessageInfo&) override {
        ++streams;
        sum += values[2].asFloat();
    }
    void onEvent(const EventData& e) override {
        ++events;
        if (auto* t = e.payload.get<NetTable>()) sum += static_cast<double>(t->size());
    }
};

template <class R>
Bytes encoded(const R& r) {
    Bytes b;
    msg::encode(r, b);
    return b;
}

Bytes streamValues() {
    return encodeValue(
        NetValue(NetArray{NetValue(Vec3{4.f, 1.5f, -3.25f}), NetValue(Quat{0, 0.7071f, 0, 0.7071f}),
                          NetValue(12.5f), NetValue(3), NetValue(true)}));
}

std::vector<Bytes> fourEvents() {
    const NetValue payloads[] = {
        NetTable{{"killer", "Player 2"}, {"victim", "Player 9"}, {"gun", 4}, {"hs", true}},
        NetTable{{"id", 17}, {"active", false}},
        NetTable{{"m", "nice shot, see you at the flag"}, {"s", "Player 3"}},
        NetTable{{"target", 5}, {"vote", 1}, {"by", PlayerRef{7}}},
    };
    const std::uint8_t codes[] = {106, 112, 105, 114};
    std::vector<Bytes> out;
    for (int k = 0; k < 4; ++k) {
        const Bytes payload = encodeValue(payloads[k]);
        out.push_back(encoded(msg::EventMsg{.code = codes[k],
                                            .payload = payload,
                                            .stamp = {2 + k, 1000, false},
                                            .replayed = std::nullopt}));
    }
    return out;
}

std::vector<Bytes> handshake() {
    std::vector<Bytes> out;
    out.push_back(encoded(msg::Welcome{.protocol = kProtocolVersion,
                                       .serverTime = 1,
                                       .region = "eu",
                                       .nickname = "Player 1",
                                       .userId = "Player 1"}));
    const std::vector<std::string> noKeys;
    const NetTable noProps;
    std::vector<std::string> names;
    for (int a = 1; a <= kActors; ++a) names.push_back("Player " + std::to_string(a));
    std::vector<msg::ActorEntry> actors;
    for (int a = 1; a <= kActors; ++a)
        actors.push_back(msg::ActorEntry{.actor = a,
                                         .nickname = names[a - 1],
                                         .userId = "",
                                         .inactive = false,
                                         .props = noProps});
    out.push_back(encoded(msg::JoinedRoom{.op = JoinOp::Join,
                                          .localActor = 1,
                                          .rejoinToken = 7,
                                          .name = "bench",
                                          .maxPlayers = kActors,
                                          .open = true,
                                          .visible = true,
                                          .props = noProps,
                                          .master = 1,
                                          .actors = std::span<const msg::ActorEntry>(actors),
                                          .serverTime = 1,
                                          .masterOnlyKeys = noKeys,
                                          .lobbyKeys = noKeys}));
    return out;
}

// One tick per iteration through Client::service: link, queue, decode, listeners.
void BM_ClientReceivesOneTick(benchmark::State& state) {
    ClientSettings settings;
    settings.nickname = "Player 1";
    settings.serializationRate = 0;      // nothing of our own to stream
    settings.pingIntervalMs = ~0u >> 1;  // one ping, at the start
    std::uint64_t now = 1;
    settings.clock = [&now] { return now; };
    Client client(settings, [] {
        auto l = std::make_unique<TickLink>();
        l->handshake = handshake();
        l->events = fourEvents();
        l->values = streamValues();
        return l;
    });
    CountingListener listener;
    client.addListener(&listener);
    client.connect();
    client.service();  // the welcome and the room
    if (!client.inRoom()) {
        state.SkipWithError("the client did not reach the room");
        return;
    }
    // Warm-up: every buffer, record and per-view or per-code value reaches its size.
    for (int k = 0; k < 8; ++k) client.service();

    const std::uint64_t streamsBefore = listener.streams, eventsBefore = listener.events;
    const long allocationsBefore = bench::allocations.load();
    for (auto _ : state) client.service();
    const long allocations = bench::allocations.load() - allocationsBefore;

    const auto ticks = static_cast<double>(state.iterations());
    const std::uint64_t messages =
        listener.streams - streamsBefore + listener.events - eventsBefore;
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
    state.counters["allocs/tick"] = static_cast<double>(allocations) / ticks;
    state.counters["messages/tick"] = static_cast<double>(messages) / ticks;
    state.counters["ns/message"] = benchmark::Counter(
        static_cast<double>(messages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(listener.sum);
}
BENCHMARK(BM_ClientReceivesOneTick);

// Decoding alone, one message at a time: the record, then its values into the reused one.
template <bool kStream>
void BM_DecodeOneMessage(benchmark::State& state) {
    const Bytes values = streamValues();
    Bytes message;
    if constexpr (kStream) {
        const msg::StreamEntry entry{.viewId = 2001, .values = values};
        msg::encode(msg::StreamMsg{.sender = 2,
                                   .seq = 1,
                                   .time = 1000,
                                   .entries = std::span<const msg::StreamEntry>(&entry, 1)},
                    message);
    } else {
        message = fourEvents()[0];
    }
    msg::Limits limits{.maxDepth = 32};
    msg::Incoming in;
    msg::StreamMsg stream;
    msg::EventMsg event;
    NetValue into;
    auto decode = [&] {
        bool ok = in.open(message, limits);
        if constexpr (kStream)
            return ok && in.decode(stream) && decodeValueInto(stream.entries[0].values, into);
        else
            return ok && in.decode(event) && decodeValueInto(event.payload, into);
    };
    if (!decode()) {  // the first decode sizes the value; every later one reuses it
        state.SkipWithError("the message did not decode");
        return;
    }
    const long allocationsBefore = bench::allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(decode());
    state.counters["allocs/message"] =
        static_cast<double>(bench::allocations.load() - allocationsBefore) /
        static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_DecodeOneMessage<true>)->Name("BM_DecodeStreamUpdate");
BENCHMARK(BM_DecodeOneMessage<false>)->Name("BM_DecodeKillFeedEvent");

}  // namespace
