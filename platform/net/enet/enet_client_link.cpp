// ENet client link: connect, send, non-blocking poll, and the close reason the server gave.
#include "platform/net/enet/enet_client_link.h"

#include <enet/enet.h>

#include "platform/net/enet/enet_address.h"
#include "platform/net/enet/enet_packet_flags.h"
#include "platform/net/enet/enet_runtime.h"

namespace net {

struct EnetClientLink::Impl {
    EnetClientOptions options;
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    LinkState state = LinkState::Disconnected;
    // Everything that happened since the last poll, in order: traffic, and state changes
    // decided outside poll (our own disconnect).
    std::vector<LinkEvent> pending;
    // Buffers the client handed back once read: a received packet is copied into one of
    // them, so steady traffic allocates nothing here.
    std::vector<std::vector<std::uint8_t>> spare;
    static constexpr std::size_t kMaxSpare = 64;
    // A buffer holds at least a datagram, so a message a byte longer than the last one
    // that used it does not grow it.
    static constexpr std::size_t kBufferBytes = 1500;

    void destroyHost() {
        if (host != nullptr) enet_host_destroy(host);
        host = nullptr;
        peer = nullptr;
    }

    // Services the host without blocking; what arrives waits in `pending` for poll.
    void pump() {
        ENetEvent event;
        while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    state = LinkState::Connected;
                    pending.push_back(
                        LinkEvent{LinkEvent::Kind::Connected, {}, CloseReason::ClientLeft});
                    break;
                case ENET_EVENT_TYPE_RECEIVE: {
                    const std::span<const std::uint8_t> data(event.packet->data,
                                                             event.packet->dataLength);
                    if (options.service == kRoomService && !data.empty() && data[0] == kBatchMark)
                        // A broken batch is a damaged packet: what it held before the
                        // damage is kept, the rest is lost like a lost datagram.
                        forEachBatched(data, [this](auto message) { received(message); });
                    else
                        received(data);
                    enet_packet_destroy(event.packet);
                    break;
                }
                case ENET_EVENT_TYPE_DISCONNECT:
                    // 0 is ENet's own verdict (no answer, or the server refused the connect).
                    fail(decodeClose(event.data).value_or(CloseReason::TimedOut));
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        }
    }

    void received(std::span<const std::uint8_t> message) {
        std::vector<std::uint8_t> bytes;
        if (!spare.empty()) {
            bytes = std::move(spare.back());
            spare.pop_back();
        }
        bytes.reserve(kBufferBytes);
        bytes.assign(message.begin(), message.end());
        pending.push_back(
            LinkEvent{LinkEvent::Kind::Received, std::move(bytes), CloseReason::ClientLeft});
    }

    void fail(CloseReason reason) {
        pending.push_back(LinkEvent{LinkEvent::Kind::Disconnected, {}, reason});
        state = LinkState::Disconnected;
        destroyHost();
    }
};

EnetClientLink::EnetClientLink(EnetClientOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
}

EnetClientLink::~EnetClientLink() {
    if (impl_->peer != nullptr && impl_->state != LinkState::Disconnected) {
        enet_peer_disconnect_now(impl_->peer, encodeClose(CloseReason::ClientLeft));
    }
    impl_->destroyHost();
}

bool EnetClientLink::connect(const std::string& address) {
    if (impl_->state != LinkState::Disconnected) return false;
    impl_->pending.clear();
    const auto hostPort = parseHostPort(address);
    ENetAddress target{};
    if (!ensureEnetInitialized() || !hostPort || !toEnetAddress(*hostPort, target)) return false;
    // One channel more than it uses: the room service's sign that this link reads batches.
    impl_->host = enet_host_create(nullptr, 1, kBatchingChannelCount, 0, 0);
    if (impl_->host == nullptr) return false;
    impl_->peer =
        enet_host_connect(impl_->host, &target, kBatchingChannelCount, impl_->options.service);
    if (impl_->peer == nullptr) {
        impl_->destroyHost();
        return false;
    }
    enet_peer_timeout(impl_->peer, ENET_PEER_TIMEOUT_LIMIT, impl_->options.timeoutMinMs,
                      impl_->options.timeoutMaxMs);
    impl_->state = LinkState::Connecting;
    enet_host_flush(impl_->host);
    return true;
}

void EnetClientLink::send(std::span<const std::uint8_t> bytes, Delivery delivery) {
    if (impl_->state != LinkState::Connected) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), packetFlagsFor(delivery));
    if (packet == nullptr) return;
    if (enet_peer_send(impl_->peer, channelFor(delivery), packet) != 0) {
        enet_packet_destroy(packet);
        return;
    }
    enet_host_flush(impl_->host);
}

void EnetClientLink::disconnect() {
    if (impl_->state == LinkState::Disconnected) return;
    // Everything sent so far has been flushed already; the goodbye goes out unreliably
    // and at once, and a lost one only means the server times us out instead.
    enet_peer_disconnect_now(impl_->peer, encodeClose(CloseReason::ClientLeft));
    impl_->fail(CloseReason::ClientLeft);
}

void EnetClientLink::vanish() {
    if (impl_->state == LinkState::Disconnected) return;
    impl_->fail(CloseReason::TimedOut);
}

void EnetClientLink::poll(std::vector<LinkEvent>& out) {
    impl_->pump();
    for (auto& event : impl_->pending) out.push_back(std::move(event));
    impl_->pending.clear();
}

void EnetClientLink::recycle(std::vector<std::uint8_t>&& buffer) {
    if (impl_->spare.size() < Impl::kMaxSpare) impl_->spare.push_back(std::move(buffer));
}

void EnetClientLink::service() { impl_->pump(); }

LinkState EnetClientLink::state() const {
    // Asking is enough to move a handshake on: callers may watch the state before polling.
    impl_->pump();
    return impl_->state;
}

int EnetClientLink::roundTripMs() const {
    if (impl_->peer == nullptr || impl_->state != LinkState::Connected) return 0;
    return static_cast<int>(impl_->peer->roundTripTime);
}

}  // namespace net
