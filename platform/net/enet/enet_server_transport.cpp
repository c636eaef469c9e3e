// ENet server host: peers become connections of the core that serves their service, every
// received message is handed over as it is read, and outgoing traffic leaves in one flush
// per turn.
#include "platform/net/enet/enet_server_transport.h"

#include <enet/enet.h>

#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/net/enet/enet_address.h"
#include "platform/net/enet/enet_packet_flags.h"
#include "platform/net/enet/enet_runtime.h"
#include "platform/net/enet/enet_turn.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxReadRounds = 64;

// What the host knows of one peer slot; peer->data points here.
struct Connection {
    ConnectionId id = 0;
    ServiceId service = kRoomService;
    ServerReceiver* receiver = nullptr;
    std::string address;
    bool closing = false;  // the server asked it to go
    CloseReason closeReason = CloseReason::ClientLeft;
};

}  // namespace

struct EnetServerTransport::Impl {
    EnetServerOptions options;
    std::map<ServiceId, ServerReceiver*> services;
    std::uint64_t nextTickMs = 0;
    ENetHost* host = nullptr;
    Clock::time_point start = Clock::now();
    std::vector<Connection> slots;  // one per ENet peer, same index
    std::unordered_map<ConnectionId, ENetPeer*> peers;
    ConnectionId nextId = 1;
    EnetServerStats stats;

    // The core usually sends one encoded message to every member of a room in a row;
    // those sends share one ENet packet instead of copying it per receiver.
    ENetPacket* lastPacket = nullptr;
    Delivery lastDelivery = Delivery::Reliable;

    // What the core sent this turn, handed to ENet just before the flush that ends it.
    EnetSendQueue queued;

    // Read times of messages whose handling sent something, waiting for the flush.
    std::vector<Clock::time_point> pendingRelays;

    static int intercept(ENetHost* host, ENetEvent* event);

    std::uint64_t now() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    void releaseLastPacket() {
        if (lastPacket == nullptr) return;
        if (--lastPacket->referenceCount == 0) enet_packet_destroy(lastPacket);
        lastPacket = nullptr;
    }

    // The relays read so far went out with the flush.
    void markSent() {
        if (pendingRelays.empty()) return;
        const auto sent = Clock::now();
        for (const auto& read : pendingRelays) {
            stats.relayDelay.record(static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(sent - read).count()));
        }
        pendingRelays.clear();
    }

    // A queued send or close still belongs to the connection it was meant for.
    bool stillThere(ENetPeer* peer, ConnectionId id) const {
        const Connection& c = slots[static_cast<std::size_t>(peer - host->peers)];
        return c.receiver != nullptr && c.id == id;
    }

    void flush() {
        releaseLastPacket();
        queued.release([this](ENetPeer* peer, std::uint32_t id) { return stillThere(peer, id); });
        stats.batchesOut = queued.batchesSent();
        enet_host_flush(host);
        markSent();
    }

    void handle(ENetEvent& event);
    void handleConnect(ENetPeer* peer, std::uint32_t data);
    void handleReceive(ENetPeer* peer, std::uint8_t channel, ENetPacket* packet);
    void handleDisconnect(ENetPeer* peer, std::uint32_t data);
};

// Drops datagrams that no peer of this host could have sent (garbage, strays, spoofed
// sources) before ENet parses them, so that they are counted. This mirrors ENet's own
// header check; commands that are malformed inside a well-addressed datagram are still
// dropped by ENet itself, uncounted.
int EnetServerTransport::Impl::intercept(ENetHost* host, ENetEvent*) {
    auto* self = static_cast<Impl*>(host->compressor.context);  // see open(): no compressor is used
    const std::size_t length = host->receivedDataLength;
    if (length < 2) {
        ++self->stats.droppedMalformedDatagram;
        return 1;
    }
    const enet_uint8* data = host->receivedData;
    const enet_uint16 raw = static_cast<enet_uint16>((data[0] << 8) | data[1]);
    const enet_uint16 flags = raw & ENET_PROTOCOL_HEADER_FLAG_MASK;
    const enet_uint8 session = static_cast<enet_uint8>((raw & ENET_PROTOCOL_HEADER_SESSION_MASK) >>
                                                       ENET_PROTOCOL_HEADER_SESSION_SHIFT);
    const enet_uint16 peerId =
        raw & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    const std::size_t headerSize =
        (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2;
    bool bad = length < headerSize + sizeof(ENetProtocolCommandHeader) ||
               (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0;
    if (!bad && peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        if (peerId >= host->peerCount) {
            bad = true;
        } else {
            const ENetPeer& peer = host->peers[peerId];
            bad = peer.state == ENET_PEER_STATE_DISCONNECTED ||
                  peer.state == ENET_PEER_STATE_ZOMBIE ||
                  host->receivedAddress.host != peer.address.host ||
                  host->receivedAddress.port != peer.address.port ||
                  (peer.outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID &&
                   session != peer.incomingSessionID);
        }
    }
    if (bad) {
        ++self->stats.droppedMalformedDatagram;
        return 1;
    }
    return 0;
}

void EnetServerTransport::Impl::handle(ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            handleConnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            handleReceive(event.peer, event.channelID, event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            handleDisconnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

void EnetServerTransport::Impl::handleConnect(ENetPeer* peer, std::uint32_t service) {
    const auto found = services.find(service);
    if (found == services.end()) {
        ++stats.connectionsRefused;
        peer->data = nullptr;
        enet_peer_disconnect_now(peer, encodeClose(CloseReason::Refused));
        return;
    }
    Connection& connection = slots[static_cast<std::size_t>(peer - host->peers)];
    connection = Connection{};
    connection.id = nextId++;
    if (nextId == 0) nextId = 1;
    connection.service = service;
    connection.receiver = found->second;
    connection.address = formatEnetAddress(peer->address);
    peer->data = &connection;
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, options.timeoutMinMs, options.timeoutMaxMs);
    // ENet thins out unreliable traffic whenever round trips wobble; under load that
    // drops stream updates the clients already rate-limit, so the throttle never closes.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    peers.emplace(connection.id, peer);
    ++stats.connectionsOpened;
    ++stats.connectionsLive;
    connection.receiver->onConnected(connection.id, connection.address, now());
}

void EnetServerTransport::Impl::handleReceive(ENetPeer* peer, std::uint8_t channel,
                                              ENetPacket* packet) {
    auto* connection = static_cast<Connection*>(peer->data);
    const auto delivery = deliveryFor(channel);
    if (connection == nullptr || connection->closing) {
        // Late traffic of a connection on its way out: nobody is listening.
    } else if (!delivery) {
        ++stats.droppedBadChannel;
    } else if (packet->dataLength > options.maxMessageBytes) {
        ++stats.droppedOversized;
    } else {
        ++stats.messagesIn;
        stats.bytesIn += packet->dataLength;
        const auto read = Clock::now();
        const auto sentBefore = stats.messagesOut;
        connection->receiver->onReceived(connection->id, {packet->data, packet->dataLength},
                                         *delivery, now());
        if (stats.messagesOut != sentBefore) pendingRelays.push_back(read);
    }
    enet_packet_destroy(packet);
}

void EnetServerTransport::Impl::handleDisconnect(ENetPeer* peer, std::uint32_t data) {
    auto* connection = static_cast<Connection*>(peer->data);
    peer->data = nullptr;
    if (connection == nullptr) return;  // refused before it became a connection
    CloseReason reason = CloseReason::TimedOut;
    if (connection->closing) {
        reason = connection->closeReason;
    } else if (const auto told = decodeClose(data)) {
        reason = *told;
    }
    if (reason == CloseReason::TimedOut) ++stats.connectionsTimedOut;
    ++stats.connectionsClosed;
    --stats.connectionsLive;
    peers.erase(connection->id);
    // Outgoing packets still cached for this peer are owned by ENet's queues; the cache
    // holds its own reference, so nothing dangles.
    connection->receiver->onDisconnected(connection->id, reason, now());
    connection->receiver = nullptr;
}

EnetServerTransport::EnetServerTransport(EnetServerOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

EnetServerTransport::~EnetServerTransport() {
    if (impl_->host != nullptr) {
        impl_->releaseLastPacket();
        impl_->queued.discard();
        enet_host_destroy(impl_->host);
    }
}

void EnetServerTransport::attach(ServiceId service, ServerReceiver& receiver) {
    impl_->services[service] = &receiver;
}

bool EnetServerTransport::open(std::string& error) {
    if (!ensureEnetInitialized()) {
        error = "ENet could not be initialised";
        return false;
    }
    const auto hostPort = parseHostPort(impl_->options.listen);
    ENetAddress address{};
    if (!hostPort) {
        error = "listen address \"" + impl_->options.listen + "\" is not host:port";
        return false;
    }
    if (!toEnetAddress(*hostPort, address)) {
        error = "listen host \"" + hostPort->host + "\" does not resolve";
        return false;
    }
    std::size_t maxConnections = impl_->options.maxConnections;
    if (maxConnections == 0 || maxConnections > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        maxConnections = ENET_PROTOCOL_MAXIMUM_PEER_ID;
    // A client asking for the batching channel count keeps it; older ones keep three.
    impl_->host = enet_host_create(&address, maxConnections, kBatchingChannelCount, 0, 0);
    if (impl_->host == nullptr) {
        error = "cannot listen on " + impl_->options.listen + " (address in use or not local)";
        return false;
    }
    ENetHost* host = impl_->host;
    // ENet reassembles a fragmented message only up to four times our limit, so a peer
    // cannot make the host buffer megabytes. Between the limit and that cap a message
    // arrives whole and is dropped and counted here; beyond it ENet refuses the fragments
    // and a peer that insists is timed out.
    host->maximumPacketSize = impl_->options.maxMessageBytes * 4;
    host->maximumWaitingData = impl_->options.maxMessageBytes * 16;
    if (impl_->options.receiveBufferBytes > 0) {
        enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF,
                               impl_->options.receiveBufferBytes);
    }
    // The intercept callback has no user pointer; the unused compressor context carries it.
    host->compressor.context = impl_.get();
    host->intercept = &Impl::intercept;
    impl_->slots.assign(host->peerCount, Connection{});
    impl_->start = Clock::now();
    return true;
}

std::uint16_t EnetServerTransport::port() const {
    if (impl_->host == nullptr) return 0;
    ENetAddress bound{};
    if (enet_socket_get_address(impl_->host->socket, &bound) != 0) return impl_->host->address.port;
    return bound.port;
}

void EnetServerTransport::serviceOnce(std::uint32_t waitMs) {
    ENetHost* host = impl_->host;
    if (host == nullptr) return;
    // Reads until the socket is empty (bounded, so that ticks and the flush still come),
    // with every send held back, then one flush: everything a turn owes a peer leaves
    // in one datagram. Under load the turns grow longer and carry more per datagram.
    drainHost(host, waitMs, kMaxReadRounds, [this](ENetEvent& event) { impl_->handle(event); });
    const auto nowMs = impl_->now();
    if (nowMs >= impl_->nextTickMs) {
        impl_->nextTickMs = nowMs + impl_->options.tickIntervalMs;
        for (const auto& [service, receiver] : impl_->services) receiver->tick(nowMs);
    }
    impl_->flush();
}

void EnetServerTransport::shutdown(std::chrono::milliseconds grace) {
    ENetHost* host = impl_->host;
    if (host == nullptr) return;
    std::vector<ConnectionId> live;
    live.reserve(impl_->peers.size());
    for (const auto& [id, peer] : impl_->peers) live.push_back(id);
    for (const auto id : live) close(id, CloseReason::ServerShutdown);
    impl_->flush();
    const auto until = Clock::now() + grace;
    while (!impl_->peers.empty() && Clock::now() < until) serviceOnce(5);
    // Whoever has not acknowledged in time gets the goodbye once more, unreliably, and
    // its core hears the end as for everyone else.
    std::vector<ENetPeer*> remaining;
    for (const auto& [id, peer] : impl_->peers) remaining.push_back(peer);
    for (ENetPeer* peer : remaining) {
        impl_->handleDisconnect(peer, 0);
        enet_peer_disconnect_now(peer, encodeClose(CloseReason::ServerShutdown));
    }
}

void EnetServerTransport::send(ConnectionId to, std::span<const std::uint8_t> bytes,
                               Delivery delivery) {
    const auto found = impl_->peers.find(to);
    if (found == impl_->peers.end())
        return;  // already gone: the core learns it from onDisconnected
    ENetPeer* peer = found->second;
    const auto* connection = static_cast<const Connection*>(peer->data);
    if (connection->closing) return;
    ENetPacket* packet = impl_->lastPacket;
    if (packet == nullptr || impl_->lastDelivery != delivery ||
        packet->dataLength != bytes.size() ||
        std::memcmp(packet->data, bytes.data(), bytes.size()) != 0) {
        impl_->releaseLastPacket();
        packet = enet_packet_create(bytes.data(), bytes.size(), packetFlagsFor(delivery));
        if (packet == nullptr) return;
        ++packet->referenceCount;  // the cache's own reference
        impl_->lastPacket = packet;
        impl_->lastDelivery = delivery;
    }
    // Room clients that read batches get a turn's messages per channel in one packet.
    const bool batch =
        connection->service == kRoomService && peer->channelCount >= kBatchingChannelCount;
    impl_->queued.send(peer, to, channelFor(delivery), packet, batch);
    ++impl_->stats.messagesOut;
    impl_->stats.bytesOut += bytes.size();
}

void EnetServerTransport::close(ConnectionId who, CloseReason reason) {
    const auto found = impl_->peers.find(who);
    if (found == impl_->peers.end()) return;
    auto* connection = static_cast<Connection*>(found->second->data);
    if (connection->closing) return;
    connection->closing = true;
    connection->closeReason = reason;
    // "Later", and in line with the held sends: what the core sent before closing (a
    // refusal with its reason) arrives first.
    impl_->queued.disconnectLater(found->second, who, encodeClose(reason));
}

std::uint64_t EnetServerTransport::nowMs() const { return impl_->now(); }

const EnetServerStats& EnetServerTransport::stats() const { return impl_->stats; }

}  // namespace net
