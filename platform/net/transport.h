// The boundary between the room service's I/O-free server core and the transports that
// carry its bytes (in-process loopback, ENet over UDP). Both sides speak only this.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

using ConnectionId = std::uint32_t;

// How a message travels. Sequenced messages may be lost, and an older one never
// overtakes a newer one on the same channel.
enum class Delivery : std::uint8_t { Reliable, Unreliable, UnreliableSequenced };

// Why a connection ended; sent to the peer where the transport can.
enum class CloseReason : std::uint8_t {
    ClientLeft = 0,
    TimedOut = 1,
    ProtocolMismatch = 2,
    Malformed = 3,
    ServerShutdown = 4,
    Refused = 5,
};

// Implemented by a transport: how the server core sends bytes and closes connections.
class ServerSender {
  public:
    virtual ~ServerSender() = default;
    virtual void send(ConnectionId to, std::span<const std::uint8_t> bytes, Delivery delivery) = 0;
    virtual void close(ConnectionId who, CloseReason reason) = 0;
};

// Implemented by the server core: what a transport reports. `nowMs` is the server
// clock in milliseconds; the core never reads a clock of its own.
class ServerReceiver {
  public:
    virtual ~ServerReceiver() = default;
    virtual void onConnected(ConnectionId who, const std::string& address, std::uint64_t nowMs) = 0;
    virtual void onReceived(ConnectionId who, std::span<const std::uint8_t> bytes,
                            Delivery delivery, std::uint64_t nowMs) = 0;
    virtual void onDisconnected(ConnectionId who, CloseReason reason, std::uint64_t nowMs) = 0;
    // Timed work: seat expiry of inactive players, stream flushes, statistics.
    virtual void tick(std::uint64_t nowMs) = 0;
};

enum class LinkState : std::uint8_t { Disconnected, Connecting, Connected };

struct LinkEvent {
    enum class Kind : std::uint8_t { Connected, Received, Disconnected } kind;
    std::vector<std::uint8_t> bytes;               // Received only
    CloseReason reason = CloseReason::ClientLeft;  // Disconnected only
};

// Implemented by a transport: the client's end of one connection. Serviced from the
// owning world's main loop only; `poll` never blocks.
class ClientLink {
  public:
    virtual ~ClientLink() = default;
    virtual bool connect(const std::string& address) = 0;  // "host:port" or a loopback name
    virtual void send(std::span<const std::uint8_t> bytes, Delivery delivery) = 0;
    virtual void disconnect() = 0;
    // Appends everything that arrived since the last poll, in order.
    virtual void poll(std::vector<LinkEvent>& out) = 0;
    // Hands back the buffer of a Received event once it has been read, so that the link can
    // fill it with a later message instead of allocating; a link may also just let it go.
    virtual void recycle(std::vector<std::uint8_t>&& buffer) { (void)buffer; }
    virtual LinkState state() const = 0;
    // Round-trip time as the transport measures it, in milliseconds (0 when unknown).
    virtual int roundTripMs() const = 0;
};

}  // namespace net
