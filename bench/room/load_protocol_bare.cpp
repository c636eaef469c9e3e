// The bare relay's protocol: the group in the connect data, updates as raw packets.
#include "bench/room/load_protocol.h"
#include "platform/net/enet/enet_wire.h"

namespace load {

namespace {

// Speaks to the bare relay with no handshake: the group number goes out in the connect data, a
// client is joined as soon as its connection is up, and payloads travel both ways without a
// header. Also defines the send that both protocols use.
class BareProtocol final : public LoadProtocol {
  public:
    std::uint32_t connectData(const LoadClient& client) const override {
        return static_cast<std::uint32_t>(client.group);
    }
    void onConnected(LoadClient& client) override { client.joined = true; }
    std::optional<std::span<const std::uint8_t>> onMessage(
        LoadClient&, std::span<const std::uint8_t> bytes) override {
        return bytes;
    }
    void sendUpdate(LoadClient& client, std::span<const std::uint8_t> payload) override {
        client.send(payload, net::Delivery::UnreliableSequenced);
    }
};

}  // namespace

std::unique_ptr<LoadProtocol> makeBareProtocol() { return std::make_unique<BareProtocol>(); }

void LoadClient::send(std::span<const std::uint8_t> bytes, net::Delivery delivery) {
    enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE;
    if (delivery == net::Delivery::Unreliable) flags = ENET_PACKET_FLAG_UNSEQUENCED;
    // With no flags ENet sends unreliably but in sequence, dropping packets that arrive late.
    if (delivery == net::Delivery::UnreliableSequenced) flags = 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    // ENet owns the packet only once the send succeeds, so a refused one is destroyed here.
    if (enet_peer_send(peer, net::channelFor(delivery), packet) != 0) enet_packet_destroy(packet);
}

}  // namespace load
