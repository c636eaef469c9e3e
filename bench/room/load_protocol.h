// What the load program speaks to the server under test: the bare relay's raw packets or
// the room service's protocol. One instance per client thread (it may keep buffers).
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/transport.h"

namespace load {

// One simulated client: an ENet peer of its thread's host, a place in a group (a room).
struct LoadClient {
    ENetPeer* peer = nullptr;
    int index = 0;
    int group = 0;
    int step = 0;  // the protocol's own progress through hello and join
    bool joined = false;
    std::uint32_t seq = 0;
    std::uint64_t nextSendMicros = 0;

    void send(std::span<const std::uint8_t> bytes, net::Delivery delivery);
};

class LoadProtocol {
  public:
    virtual ~LoadProtocol() = default;
    virtual std::uint32_t connectData(const LoadClient& client) const = 0;
    // The connection is up: start the handshake (or be joined at once).
    virtual void onConnected(LoadClient& client) = 0;
    // One message from the server; returns the update payload it carries, if any.
    virtual std::optional<std::span<const std::uint8_t>> onMessage(
        LoadClient& client, std::span<const std::uint8_t> bytes) = 0;
    virtual void sendUpdate(LoadClient& client, std::span<const std::uint8_t> payload) = 0;
};

std::unique_ptr<LoadProtocol> makeBareProtocol();
std::unique_ptr<LoadProtocol> makeRoomProtocol(int roomSize);

}  // namespace load
