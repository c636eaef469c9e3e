// The baseline for the room daemon's load figures: a bare ENet relay with no room logic.
// A peer names its group in the connect data; every packet goes on to the group's other
// peers on the same channel. It turns as the daemon's host does (the same drain loop and
// held sends: read until the socket is empty, then one flush), so the two compare fairly.
#include <enet/enet.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/enet/enet_address.h"
#include "platform/net/enet/enet_runtime.h"
#include "platform/net/enet/enet_turn.h"
#include "platform/net/enet/enet_wire.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

// The daemon's host reads at most this many service batches per turn as well.
constexpr int kMaxReadRounds = 64;

struct Relay {
    net::EnetSendQueue queued;
    std::unordered_map<std::uint32_t, std::vector<ENetPeer*>> groups;
    std::vector<std::uint32_t> groupOf;  // by peer index

    void join(ENetHost* host, ENetPeer* peer, std::uint32_t group) {
        groupOf[static_cast<std::size_t>(peer - host->peers)] = group;
        groups[group].push_back(peer);
    }
    void leave(ENetHost* host, ENetPeer* peer) {
        auto& members = groups[groupOf[static_cast<std::size_t>(peer - host->peers)]];
        members.erase(std::remove(members.begin(), members.end(), peer), members.end());
    }
    void forward(ENetHost* host, ENetPeer* from, std::uint8_t channel, ENetPacket* packet) {
        for (ENetPeer* other : groups[groupOf[static_cast<std::size_t>(from - host->peers)]]) {
            if (other != from) queued.send(other, 0, channel, packet);
        }
        if (packet->referenceCount == 0) enet_packet_destroy(packet);
    }
    void handle(ENetHost* host, const ENetEvent& event) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                join(host, event.peer, event.data);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                forward(host, event.peer, event.channelID, event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                leave(host, event.peer);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"korvo-bare-relay: forwards each packet to the other peers of its group"};
    std::string listen = "127.0.0.1:5056";
    std::size_t maxPeers = 4095;
    int receiveBuffer = 4 * 1024 * 1024;
    app.add_option("--listen", listen, "UDP address to listen on (host:port)");
    app.add_option("--max-peers", maxPeers, "Peers the host accepts (at most 4095)");
    app.add_option("--receive-buffer", receiveBuffer, "Socket receive buffer in bytes");
    CLI11_PARSE(app, argc, argv);

    const auto hostPort = net::parseHostPort(listen);
    ENetAddress address{};
    if (!net::ensureEnetInitialized() || !hostPort || !net::toEnetAddress(*hostPort, address)) {
        std::fprintf(stderr, "korvo-bare-relay: bad listen address %s\n", listen.c_str());
        return 2;
    }
    ENetHost* host =
        enet_host_create(&address, std::min<std::size_t>(maxPeers, 4095), net::kChannelCount, 0, 0);
    if (host == nullptr) {
        std::fprintf(stderr, "korvo-bare-relay: cannot listen on %s\n", listen.c_str());
        return 1;
    }
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, receiveBuffer);
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::printf("korvo-bare-relay listening on %s\n", listen.c_str());
    std::fflush(stdout);

    Relay relay;
    relay.groupOf.assign(host->peerCount, 0);
    while (!stopRequested) {
        net::drainHost(host, 5, kMaxReadRounds,
                       [&](const ENetEvent& event) { relay.handle(host, event); });
        relay.queued.release(
            [](ENetPeer* peer, std::uint32_t) { return peer->state == ENET_PEER_STATE_CONNECTED; });
        enet_host_flush(host);
    }
    relay.queued.discard();
    enet_host_destroy(host);
    return 0;
}
