// One turn of the server's send queue on loopback: 64 room clients in rooms of 8, each
// sending one 64-byte stream update, so each client is owed seven. The queue hands the
// turn to ENet and flushes it, once as one packet per message (what older clients and the
// bare relay get) and once batched. CPU time per turn includes the kernel's sendmsg, which
// on loopback also carries most of the receiving side; the clients are drained outside
// the timing.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <memory>
#include <vector>

#include "platform/net/enet/enet_runtime.h"
#include "platform/net/enet/enet_turn.h"
#include "platform/net/enet/enet_wire.h"

namespace {

constexpr int kClients = 64;
constexpr int kRoomSize = 8;

// A server host with kClients connected peers, and the clients' host.
struct Loopback {
    ENetHost* server = nullptr;
    ENetHost* clients = nullptr;
    std::vector<ENetPeer*> peers;  // the server's, in connection order

    Loopback() {
        if (!net::ensureEnetInitialized()) return;
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        server = enet_host_create(&address, kClients, net::kBatchingChannelCount, 0, 0);
        clients = enet_host_create(nullptr, kClients, net::kBatchingChannelCount, 0, 0);
        if (server == nullptr || clients == nullptr) return;
        address.port = server->address.port;
        for (int k = 0; k < kClients; ++k)
            enet_host_connect(clients, &address, net::kBatchingChannelCount, 0);
        for (int round = 0; round < 10000 && static_cast<int>(peers.size()) < kClients; ++round)
            drain();
    }
    ~Loopback() {
        if (clients != nullptr) enet_host_destroy(clients);
        if (server != nullptr) enet_host_destroy(server);
    }

    // Services both hosts: connections, pings, and what the clients received (let go).
    void drain() {
        ENetEvent e;
        while (enet_host_service(server, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) peers.push_back(e.peer);
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        }
        while (enet_host_service(clients, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
};

void BM_SendQueueTurn(benchmark::State& state) {
    const bool batch = state.range(0) != 0;
    static Loopback loopback;
    if (static_cast<int>(loopback.peers.size()) < kClients) {
        state.SkipWithError("the loopback clients did not connect");
        return;
    }
    net::EnetSendQueue queue;
    const std::vector<std::uint8_t> update(64, 0x90);
    const auto everyone = [](ENetPeer*, std::uint32_t) { return true; };
    for (auto _ : state) {
        // Each sender's update is one packet, shared by its seven room mates.
        for (int sender = 0; sender < kClients; ++sender) {
            ENetPacket* packet = enet_packet_create(update.data(), update.size(),
                                                    ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
            ++packet->referenceCount;
            const int room = sender / kRoomSize * kRoomSize;
            for (int mate = room; mate < room + kRoomSize; ++mate)
                if (mate != sender)
                    queue.send(loopback.peers[static_cast<std::size_t>(mate)], 0,
                               net::kSequencedChannel, packet, batch);
            if (--packet->referenceCount == 0) enet_packet_destroy(packet);
        }
        queue.release(everyone);
        enet_host_flush(loopback.server);
        state.PauseTiming();
        loopback.drain();
        state.ResumeTiming();
    }
    state.counters["deliveries/s"] = benchmark::Counter(
        kClients * (kRoomSize - 1), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(batch ? "batched" : "one packet per message");
}
BENCHMARK(BM_SendQueueTurn)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
