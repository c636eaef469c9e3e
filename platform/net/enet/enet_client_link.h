// The client's end of the room service over UDP: one ENet host with one peer, serviced
// from the owning world's main loop without blocking.
#pragma once

#include <memory>

#include "platform/net/enet/enet_wire.h"
#include "platform/net/transport.h"

namespace net {

struct EnetClientOptions {
    ServiceId service = kRoomService;
    // How long an unanswered server is waited for before the link reports TimedOut.
    std::uint32_t timeoutMinMs = 5000;
    std::uint32_t timeoutMaxMs = 10000;
};

class EnetClientLink final : public ClientLink {
  public:
    explicit EnetClientLink(EnetClientOptions options = {});
    ~EnetClientLink() override;
    EnetClientLink(const EnetClientLink&) = delete;
    EnetClientLink& operator=(const EnetClientLink&) = delete;

    bool connect(const std::string& address) override;
    // Sends at once: a client has one peer, so a flush per message is one datagram, and
    // the message does not wait for the next frame's poll.
    void send(std::span<const std::uint8_t> bytes, Delivery delivery) override;
    void disconnect() override;
    void poll(std::vector<LinkEvent>& out) override;
    void recycle(std::vector<std::uint8_t>&& buffer) override;
    LinkState state() const override;
    int roundTripMs() const override;

    // Moves the connection on (handshake, acknowledgements, retransmits) without handing
    // anything out: what arrives waits for the next poll. Poll does this too.
    void service();

    // Stops answering without a goodbye, as a phone that lost its network does; the
    // server has to time this client out. For tests of that path.
    void vanish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
