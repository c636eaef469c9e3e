// One turn of an ENet host that serves many peers: read until the socket is empty, then
// send everything the turn produced in one flush. Shared by the server transport and the
// bare relay the load program measures it against, so both turn the same way.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <vector>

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
    // before the turn ends.
    void send(ENetPeer* peer, std::uint32_t tag, std::uint8_t channel, ENetPacket* packet) {
        ++packet->referenceCount;
        items_.push_back(Item{peer, packet, tag, channel, 0});
    }

    // A graceful disconnect in line with the sends: what was queued before it goes first.
    void disconnectLater(ENetPeer* peer, std::uint32_t tag, std::uint32_t data) {
        items_.push_back(Item{peer, nullptr, tag, 0, data});
    }

    bool empty() const { return items_.empty(); }

    // Hands everything to ENet in order. `stillThere(peer, tag)` says whether the peer is
    // still the connection it was queued for; what is not goes nowhere.
    template <class StillThere>
    void release(StillThere&& stillThere) {
        for (const Item& item : items_) {
            const bool live = stillThere(item.peer, item.tag);
            if (item.packet == nullptr) {
                if (live) enet_peer_disconnect_later(item.peer, item.data);
                continue;
            }
            if (live) enet_peer_send(item.peer, item.channel, item.packet);
            drop(item.packet);
        }
        items_.clear();
    }

    // Forgets every held send (the host is going away).
    void discard() {
        for (const Item& item : items_)
            if (item.packet != nullptr) drop(item.packet);
        items_.clear();
    }

  private:
    struct Item {
        ENetPeer* peer;
        ENetPacket* packet;  // nullptr: disconnect later
        std::uint32_t tag;
        std::uint8_t channel;
        std::uint32_t data;
    };

    static void drop(ENetPacket* packet) {
        if (--packet->referenceCount == 0) enet_packet_destroy(packet);
    }

    std::vector<Item> items_;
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
