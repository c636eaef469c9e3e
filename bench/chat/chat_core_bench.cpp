// The chat core's own cost with no I/O: one publish fanned out to a channel's subscribers,
// and one private message, with a sender that only counts bytes.
#include <benchmark/benchmark.h>

#include "platform/chat/chat_server.h"
#include "platform/chat/chat_wire.h"

namespace {

class CountingSender final : public net::ServerSender {
  public:
    void send(net::ConnectionId, std::span<const std::uint8_t> bytes, net::Delivery) override {
        ++messages;
        // The parameter `bytes` hides the member of the same name, so the running total has to be
        // reached through `this->`.
        this->bytes += bytes.size();
    }
    void close(net::ConnectionId, net::CloseReason) override {}
    std::uint64_t messages = 0, bytes = 0;
};

std::vector<std::uint8_t> frame(const chat::wire::Frame& f) { return chat::wire::encode(f); }

// A core with `n` signed-in users, all in channel "load".
struct Loaded {
    explicit Loaded(int n) : server(sender, options()) {
        chat::wire::Frame sub;
        sub.op = chat::wire::Op::Subscribe;
        sub.names = {"load"};
        const auto subBytes = frame(sub);
        // Ids start at 1, so "user-1" is connection 1, the one both benchmarks send from. Each
        // user says Hello before Subscribe, which puts a name on the connection before it joins
        // the channel.
        for (int i = 1; i <= n; ++i) {
            const auto id = static_cast<net::ConnectionId>(i);
            server.onConnected(id, "bench", 0);
            chat::wire::Frame hello;
            hello.op = chat::wire::Op::Hello;
            hello.user = "user-" + std::to_string(i);
            server.onReceived(id, frame(hello), net::Delivery::Reliable, 0);
            server.onReceived(id, subBytes, net::Delivery::Reliable, 0);
        }
    }
    static chat::ChatServerOptions options() {
        chat::ChatServerOptions o;
        o.limits.messagesPerSecond = 0;
        o.announceSubscribers = false;
        return o;
    }
    // Declared before `server`, which is constructed with it: members are built in this order and
    // destroyed in reverse, so the sender outlives the server.
    CountingSender sender;
    chat::ChatServer server;
};

void BM_PublishFanOut(benchmark::State& state) {
    const int subscribers = static_cast<int>(state.range(0));
    Loaded core(subscribers);
    chat::wire::Frame pub;
    pub.op = chat::wire::Op::Publish;
    pub.channel = "load";
    pub.value = chat::ChatValue::text("a typical lobby chat line of some forty bytes");
    const auto bytes = frame(pub);
    // Signing in and subscribing may already have sent messages through the same sender, so only
    // the growth from here on is counted.
    const auto before = core.sender.messages;
    std::uint64_t now = 1;
    // The frame is encoded once outside the loop, so the timing covers decoding and fan-out but
    // not building the request. The time passed in starts at 2 and rises by one a call, later than
    // the 0 used during setup.
    for (auto _ : state) core.server.onReceived(1, bytes, net::Delivery::Reliable, ++now);
    state.counters["deliveries/s"] = benchmark::Counter(
        static_cast<double>(core.sender.messages - before), benchmark::Counter::kIsRate);
    state.counters["subscribers"] = subscribers;
}
BENCHMARK(BM_PublishFanOut)->Arg(50)->Arg(500);

void BM_PrivateMessage(benchmark::State& state) {
    // Two users are enough: connection 1 sends and "user-2" is the addressee.
    Loaded core(2);
    chat::wire::Frame priv;
    priv.op = chat::wire::Op::Private;
    priv.user = "user-2";
    priv.value = chat::ChatValue::text("hello there");
    const auto bytes = frame(priv);
    std::uint64_t now = 1;
    for (auto _ : state) core.server.onReceived(1, bytes, net::Delivery::Reliable, ++now);
}
BENCHMARK(BM_PrivateMessage);

}  // namespace

BENCHMARK_MAIN();
