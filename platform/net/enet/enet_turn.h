// One turn of an ENet host that serves many peers: read until the socket is empty, then
// send everything the turn produced in one flush. Shared by the server transport and the
// bare relay the load program measures it against, so both turn the same way.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/net/enet/enet_wire.h"

namespace net {

// Sends held back until the end of the turn. ENet sends whatever is queued on a peer at
// every service call, and a turn makes several (one per 256 datagrams read); queued
// there, a peer would get one datagram per read. Held here and handed to ENet just
// before the flush, everything due to a peer in a turn leaves together in one datagram
// (as far as its MTU allows), whatever the order the messages were produced in.
class EnetSendQueue {
  public:
    EnetSendQueue() = default;
    EnetSendQueue(const EnetSendQueue&) = delete;
    EnetSendQueue& operator=(const EnetSendQueue&) = delete;
    ~EnetSendQueue() { discard(); }

    // Queues `packet` for `peer` on `channel`; the queue holds a reference until release.
    // `tag` names the connection the caller meant, in case the peer slot is reused
    // before the turn ends. `batch`: the peer reads batches (enet_wire.h), so what the
    // turn owes it on a channel may leave as one packet.
    void send(ENetPeer* peer, std::uint32_t tag, std::uint8_t channel, ENetPacket* packet,
              bool batch = false) {
        ++packet->referenceCount;
        items_.push_back(Item{peer, packet, tag, channel, 0, batch});
    }

    // A graceful disconnect in line with the sends: what was queued before it goes first.
    void disconnectLater(ENetPeer* peer, std::uint32_t tag, std::uint32_t data) {
        items_.push_back(Item{peer, nullptr, tag, 0, data, false});
    }

    bool empty() const { return items_.empty(); }

    // Hands everything to ENet in order. `stillThere(peer, tag)` says whether the peer is
    // still the connection it was queued for; what is not goes nowhere.
    template <class StillThere>
    void release(StillThere&& stillThere) {
        for (const Item& item : items_) {
            const bool live = stillThere(item.peer, item.tag);
            if (item.packet == nullptr) continue;  // after the sends, below
            if (!live) {
                drop(item.packet);
            } else if (item.batch) {
                add(batchOf(item.peer, item.channel), item.packet);
            } else {
                enet_peer_send(item.peer, item.channel, item.packet);
                drop(item.packet);
            }
        }
        for (const std::size_t k : touched_) emit(batches_[k]);
        touched_.clear();
        // ENet sends a peer everything queued before its "disconnect later".
        for (const Item& item : items_)
            if (item.packet == nullptr && stillThere(item.peer, item.tag))
                enet_peer_disconnect_later(item.peer, item.data);
        items_.clear();
    }

    // Forgets every held send (the host is going away).
    void discard() {
        for (const Item& item : items_)
            if (item.packet != nullptr) drop(item.packet);
        items_.clear();
    }

    std::uint64_t batchesSent() const { return batchesSent_; }

  private:
    struct Item {
        ENetPeer* peer;
        ENetPacket* packet;  // nullptr: disconnect later
        std::uint32_t tag;
        std::uint8_t channel;
        std::uint32_t data;
        bool batch;
    };

    // What a turn owes one peer on one channel: a lone message stays its own shared
    // packet; from the second on they are copied into `packet`, the batch, allocated at
    // the batch limit and cut to what it holds when sent. Nothing is kept between turns.
    struct Batch {
        ENetPeer* peer = nullptr;
        std::uint8_t channel = 0;
        bool touched = false;
        std::uint32_t count = 0;
        ENetPacket* single = nullptr;  // the first message, while it is the only one
        ENetPacket* packet = nullptr;  // the batch, from the second message on
        enet_uint32 flags = 0;
        std::size_t size = 0;  // bytes of the batch these messages make
    };

    // A server peer's incoming id is its slot on the host, so batches live in a table.
    Batch& batchOf(ENetPeer* peer, std::uint8_t channel) {
        const std::size_t k = std::size_t{peer->incomingPeerID} * kChannelCount + channel;
        if (k >= batches_.size()) batches_.resize(k + 1);
        Batch& b = batches_[k];
        if (!b.touched) {
            b.touched = true;
            b.peer = peer;
            b.channel = channel;
            touched_.push_back(k);
        }
        return b;
    }

    // Takes over the queue's reference on `packet`.
    void add(Batch& b, ENetPacket* packet) {
        const std::size_t length = packet->dataLength;
        if (b.count > 0 && b.size + 2 + length > kMaxBatchBytes) emit(b);
        if (b.count == 1) {
            b.packet = enet_packet_create(nullptr, kMaxBatchBytes, b.flags);
            if (b.packet == nullptr) emit(b);  // no memory for a batch: the two go singly
        }
        if (b.count == 0) {
            b.single = packet;
            b.flags = packet->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED |
                                       ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
            b.size = 1 + 2 + length;
            b.count = 1;
            return;
        }
        if (b.count == 1) {
            b.packet->data[0] = kBatchMark;
            b.size = 1;
            append(b, b.single);
            drop(b.single);
            b.single = nullptr;
        }
        append(b, packet);
        drop(packet);
        ++b.count;
    }

    static void append(Batch& b, const ENetPacket* message) {
        std::uint8_t* at = b.packet->data + b.size;
        at[0] = static_cast<std::uint8_t>(message->dataLength >> 8);
        at[1] = static_cast<std::uint8_t>(message->dataLength & 0xff);
        std::memcpy(at + 2, message->data, message->dataLength);
        b.size += 2 + message->dataLength;
    }

    void emit(Batch& b) {
        if (b.count == 1) {
            enet_peer_send(b.peer, b.channel, b.single);
            drop(b.single);
            b.single = nullptr;
        } else if (b.count > 1) {
            b.packet->dataLength = b.size;
            if (enet_peer_send(b.peer, b.channel, b.packet) != 0) enet_packet_destroy(b.packet);
            b.packet = nullptr;
            ++batchesSent_;
        }
        b.count = 0;
        b.size = 0;
        b.touched = false;
    }

    static void drop(ENetPacket* packet) {
        if (--packet->referenceCount == 0) enet_packet_destroy(packet);
    }

    std::vector<Item> items_;
    std::vector<Batch> batches_;        // by peer slot and channel
    std::vector<std::size_t> touched_;  // batches this turn filled
    std::uint64_t batchesSent_ = 0;
};

// Reads a turn's worth of traffic: waits up to `waitMs` for the first datagram, then goes
// on reading until the socket is empty, at most `maxRounds` service calls (each reads up
// to 256 datagrams), handing every event to `handle` as it comes. Returns the events
// handled, or -1 when the socket failed.
template <class Handle>
int drainHost(ENetHost* host, std::uint32_t waitMs, int maxRounds, Handle&& handle) {
    ENetEvent event;
    int handled = 0;
    int result = enet_host_service(host, &event, waitMs);
    for (int round = 1; result > 0; ++round) {
        handle(event);
        ++handled;
        while (enet_host_check_events(host, &event) > 0) {
            handle(event);
            ++handled;
        }
        if (round == maxRounds) break;
        result = enet_host_service(host, &event, 0);
    }
    return result < 0 ? -1 : handled;
}

}  // namespace net
