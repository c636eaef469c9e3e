// The voice relay's own cost with no I/O: one 80-byte frame from the one transmitting
// player of a room of 8, handed to the other 7 through a sender that only counts.
#include <benchmark/benchmark.h>

#include <msgpack.hpp>

#include "platform/voice/voice_server.h"

namespace {

class CountingSender final : public net::ServerSender {
  public:
    // Only the totals are kept and the bytes are dropped, so the timing holds the server's own
    // work and no socket cost.
    void send(net::ConnectionId, std::span<const std::uint8_t> bytes, net::Delivery) override {
        ++messages;
        // The parameter hides the counter of the same name, hence the explicit this.
        this->bytes += bytes.size();
    }
    void close(net::ConnectionId, net::CloseReason) override {}
    std::uint64_t messages = 0, bytes = 0;
};

// Builds one control message: a msgpack array whose length is the number of arguments, with the
// fields in argument order, since the comma fold runs left to right.
template <class... T>
std::vector<std::uint8_t> pack(const T&... fields) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    pk.pack_array(sizeof...(fields));
    (pk.pack(fields), ...);
    return {buffer.data(), buffer.data() + buffer.size()};
}

void BM_RelayFrameToRoomOfEight(benchmark::State& state) {
    CountingSender sender;
    voice::VoiceServer server(sender);
    for (net::ConnectionId id = 1; id <= 8; ++id) {
        server.onConnected(id, "bench", 0);
        server.onReceived(id,
                          pack(std::uint8_t{1}, "player-" + std::to_string(id),
                               std::string("arena"), std::string()),
                          net::Delivery::Reliable, 0);
    }
    server.onReceived(1, pack(std::uint8_t{3}, true), net::Delivery::Reliable, 0);
    // One leading byte plus 80 bytes of payload.
    std::vector<std::uint8_t> frame(81, 0x55);
    frame[0] = 0xF0;
    // Taken after the joins, so anything sent during setup stays out of the ratio, which is 7 when
    // everyone but the talker gets each frame.
    const auto before = sender.messages;
    std::uint64_t now = 1;
    for (auto _ : state) server.onReceived(1, frame, net::Delivery::Unreliable, ++now);
    state.counters["deliveries/frame"] =
        static_cast<double>(sender.messages - before) / static_cast<double>(state.iterations());
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayFrameToRoomOfEight);

}  // namespace

BENCHMARK_MAIN();
