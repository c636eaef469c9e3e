// The room service's server end over UDP: one ENet host whose connections are handed to
// the core (or cores) that serve them. Single-threaded; driven by `serviceOnce`.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/enet/enet_wire.h"
#include "platform/net/enet/latency_histogram.h"
#include "platform/net/transport.h"

namespace net {

struct EnetServerOptions {
    std::string listen = "127.0.0.1:5055";  // port 0 picks a free one
    std::size_t maxConnections = 4095;      // ENet's ceiling per host
    // Larger incoming messages are dropped and counted; ENet refuses to reassemble
    // anything over four times this at all.
    std::size_t maxMessageBytes = 16 * 1024;
    // A client that stops answering is dropped once its acknowledgements are missing this
    // long (ENet's minimum and maximum timeouts).
    std::uint32_t timeoutMinMs = 5000;
    std::uint32_t timeoutMaxMs = 10000;
    // How often the cores' timed work runs; it walks every connection, so not every turn.
    std::uint32_t tickIntervalMs = 10;
    // The kernel's receive buffer: ENet's 256 KB overflows first under bursts.
    int receiveBufferBytes = 4 * 1024 * 1024;
};

// Counters a metrics endpoint exposes; all since the host opened.
struct EnetServerStats {
    std::uint64_t connectionsOpened = 0;
    std::uint64_t connectionsClosed = 0;
    std::uint64_t connectionsTimedOut = 0;
    std::uint64_t connectionsRefused = 0;  // full host or unknown service
    std::uint64_t connectionsLive = 0;
    std::uint64_t messagesIn = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t messagesOut = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t batchesOut = 0;        // packets that carried several messages to one client
    std::uint64_t droppedOversized = 0;  // a message over maxMessageBytes
    std::uint64_t droppedMalformedDatagram = 0;  // a datagram no connection could have sent
    std::uint64_t droppedBadChannel = 0;
    LatencyHistogram relayDelay;  // from reading a message to the flush that sent its deliveries
};

class EnetServerTransport final : public ServerSender {
  public:
    explicit EnetServerTransport(EnetServerOptions options);
    ~EnetServerTransport() override;
    EnetServerTransport(const EnetServerTransport&) = delete;
    EnetServerTransport& operator=(const EnetServerTransport&) = delete;

    // Which core serves connections that ask for `service`; set before `open`.
    void attach(ServiceId service, ServerReceiver& receiver);

    // Binds the socket; false with a reason when the address is bad or taken.
    bool open(std::string& error);
    std::uint16_t port() const;

    // One turn of the loop: waits up to `waitMs` for traffic, reads what is there and
    // hands every event to its core, ticks the cores when due and flushes, so that the
    // relays of a burst leave together, one datagram per peer.
    void serviceOnce(std::uint32_t waitMs);
    // Tells every connection the server is going away and gives the goodbyes a moment.
    void shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(200));

    void send(ConnectionId to, std::span<const std::uint8_t> bytes, Delivery delivery) override;
    void close(ConnectionId who, CloseReason reason) override;

    std::uint64_t nowMs() const;
    const EnetServerStats& stats() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
