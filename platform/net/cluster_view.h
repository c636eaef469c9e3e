// What the room servers of one cluster tell each other: each node's rooms as the lobby
// lists them, its players and its load. The daemon carries these between nodes; the
// server core only reads the view of the others and describes itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/net_value.h"

namespace net {

// A room of a node, as the lobby shows it.
struct ClusterRoom {
    std::string node;  // the address clients reach its node at
    std::string appVersion, region, name;
    std::uint32_t players = 0;  // active
    std::uint32_t maxPlayers = 0;
    bool open = true, visible = true, hasPassword = false;
    NetTable lobbyProps;          // the properties the room lists
    std::uint64_t createdMs = 0;  // Unix milliseconds: random join fills the oldest first

    bool listed() const { return open && visible && players > 0; }
};

// Where a player of a node is.
struct ClusterPlayer {
    std::string node, appVersion, region;
    std::string room;  // "" outside rooms
};

// One node's account of itself.
struct NodeSnapshot {
    std::string node;
    std::uint64_t load = 0;  // players in rooms
    std::vector<ClusterRoom> rooms;
    std::vector<std::pair<std::string, ClusterPlayer>> players;  // by user id
    // The chat service's account of its users, opaque here (chat::ChatServer::presence).
    std::vector<std::uint8_t> chat;
};

std::vector<std::uint8_t> encodeSnapshot(const NodeSnapshot& snapshot);
// False when the bytes are not a snapshot (a node of another version, damage).
bool decodeSnapshot(std::span<const std::uint8_t> bytes, NodeSnapshot& into);

// The other nodes, as last read.
struct ClusterView {
    std::vector<ClusterRoom> rooms;
    std::unordered_map<std::string, ClusterPlayer> players;  // by user id
    std::vector<std::vector<std::uint8_t>> chat;             // each node's chat account
    // Where new rooms go: the least-loaded node (this one when it is among the least).
    std::string leastLoaded;
};

// What the server core asks of the node it runs in; implemented by the daemon.
class ClusterMembership {
  public:
    virtual ~ClusterMembership() = default;
    // This node's address, as clients reach it.
    virtual const std::string& self() const = 0;
    // Reserves a room name across the cluster for this node; false when another node
    // holds it.
    virtual bool claimRoomName(const std::string& appVersion, const std::string& region,
                               const std::string& name) = 0;
    virtual void releaseRoomName(const std::string& appVersion, const std::string& region,
                                 const std::string& name) = 0;
    // Holds a proven user id (a room ticket's) across the cluster for this node while its
    // connection lasts, so that one user has one connection in the whole cluster; false
    // when another node has it connected.
    virtual bool claimUser(const std::string& userId) = 0;
    // Its connection here is gone: gives the user id back, unless another node took it.
    virtual void releaseUser(const std::string& userId) = 0;
    // Its connection is being sent on to `node`, which may take the user id over (its
    // hello there comes while this connection still exists).
    virtual void handOverUser(const std::string& userId, const std::string& node) = 0;
};

}  // namespace net
