// The in-process loopback transport: a simulated network between one server core and any
// number of client links, stepped by its own clock. Deterministic from a seed, with
// optional latency, jitter and loss for tests; vanished links are timed out.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/net/server_config.h"
#include "platform/net/transport.h"

namespace net {

class ServerCore;

struct LinkConditions {
    std::uint32_t latencyMs = 0;  // one way
    std::uint32_t jitterMs = 0;   // added at random, 0..jitterMs, per message
    double loss = 0;              // share of unreliable messages lost (reliable ones never are)
};

class LoopbackNetwork final : public ServerSender {
  public:
    explicit LoopbackNetwork(std::uint64_t seed = 1);
    ~LoopbackNetwork() override;

    void attach(ServerReceiver& server) { server_ = &server; }
    // Conditions for links created from now on.
    void setConditions(LinkConditions c) { conditions_ = c; }
    std::unique_ptr<ClientLink> createLink();

    std::uint64_t now() const { return now_; }
    // Moves the clock on by `ms`, delivering everything due in order and ticking the
    // server every tickMs.
    void advance(std::uint64_t ms);
    // Delivers what is due at the current time without moving the clock.
    void pump();

    // The link stops answering, as a phone that lost its network: the server hears
    // nothing more and times it out after timeoutMs.
    void vanish(ClientLink& link);

    std::uint32_t tickMs = 10;
    std::uint32_t timeoutMs = 3000;

    // ServerSender
    void send(ConnectionId to, std::span<const std::uint8_t> bytes, Delivery delivery) override;
    void close(ConnectionId who, CloseReason reason) override;

  private:
    friend class LoopbackLink;
    struct Endpoint;
    struct Packet;
    void schedule(Packet p, bool reliable);
    void deliver(Packet& p);
    std::uint64_t delay(const LinkConditions& c);
    // Packet buffers come back once read, so a steady exchange allocates nothing.
    std::vector<std::uint8_t> takeBuffer(std::span<const std::uint8_t> bytes);
    void giveBack(std::vector<std::uint8_t>&& buffer);

    ServerReceiver* server_ = nullptr;
    LinkConditions conditions_;
    std::uint64_t now_ = 0, nextTick_ = 0, seq_ = 0;
    ConnectionId nextId_ = 1;
    std::mt19937_64 rng_;
    std::vector<Packet> queue_;  // a heap ordered by delivery time, then by send order
    std::vector<std::vector<std::uint8_t>> spareBuffers_;
    std::unordered_map<ConnectionId, std::shared_ptr<Endpoint>> endpoints_;
};

// A loopback network with its server core, ready to use: what tests and korvo-sim run.
class LoopbackService {
  public:
    explicit LoopbackService(ServerConfig config = {}, std::uint64_t seed = 1);
    ~LoopbackService();
    LoopbackNetwork& network() { return *network_; }
    ServerCore& core() { return *core_; }

  private:
    std::unique_ptr<LoopbackNetwork> network_;
    std::unique_ptr<ServerCore> core_;
};

}  // namespace net
