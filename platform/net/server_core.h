// The room service's server core: the whole truth of lobbies, rooms, players, properties,
// events, networked objects, calls and streams, with no I/O of its own. A transport feeds
// it bytes through ServerReceiver and it answers through ServerSender. After the core
// closes a connection (ServerSender::close) the transport still reports onDisconnected.
#pragma once

#include <memory>
#include <string>

#include "platform/net/cluster_view.h"
#include "platform/net/server_config.h"
#include "platform/net/transport.h"

namespace net {

class ServerCore final : public ServerReceiver {
  public:
    ServerCore(ServerConfig config, ServerSender& sender);
    ~ServerCore() override;
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    void onConnected(ConnectionId who, const std::string& address, std::uint64_t nowMs) override;
    void onReceived(ConnectionId who, std::span<const std::uint8_t> bytes, Delivery delivery,
                    std::uint64_t nowMs) override;
    void onDisconnected(ConnectionId who, CloseReason reason, std::uint64_t nowMs) override;
    void tick(std::uint64_t nowMs) override;

    const ServerStats& stats() const;
    const ServerConfig& config() const;

    // Whether a connection of this user id is in a room of this name now (any version or
    // region; a kept seat of a player who left does not count). Hosted services that go
    // with rooms, such as the voice channel, ask it on the same loop.
    bool isUserInRoom(const std::string& userId, const std::string& roomName) const;

    // Clusters: several servers behind one lobby. Joined, the core places new rooms on
    // the least-loaded node, sends clients on to the node that holds a room, and lists,
    // random-joins and finds friends across the nodes of `setClusterView`, which pushes
    // what changed in other nodes' rooms to the lobby at once. `snapshot` is what this
    // node tells the others.
    void joinCluster(ClusterMembership& membership);
    void setClusterView(ClusterView view);
    NodeSnapshot snapshot() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
