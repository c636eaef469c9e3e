// The loopback network: a time-ordered queue of packets between links and the server.
#include "platform/net/loopback_transport.h"

#include <algorithm>

#include "platform/net/server_core.h"

namespace net {

// Simulates both directions of a connection with one heap of packets and a clock that moves only
// when `advance` is called. Links and the server put packets in with an arrival time; `pump` takes
// out those that are due, and `deliver` turns them into server callbacks or events in a link's
// inbox, which wait there for `poll`. The network's map and the link share each endpoint, so
// either side can be destroyed first. Client state and `serverKnows` are tracked apart because the
// two ends learn of a connection's start and end at different times.
struct LoopbackNetwork::Endpoint {
    ConnectionId id = 0;
    LinkConditions conditions;
    LinkState state = LinkState::Disconnected;
    bool serverKnows = false;  // the server was told of the connection and not yet of its end
    // Set once and not reset: traffic stops both ways, while the server still counts the
    // connection until its timeout packet arrives.
    bool vanished = false;
    bool networkGone = false;  // the network was destroyed before this link
    std::vector<LinkEvent> inbox;
    // Per direction (0: to server, 1: to client): when the last reliable message arrives,
    // and the newest sequenced message delivered, so order holds where it must.
    std::uint64_t lastReliableAt[2] = {0, 0};
    // Holds packet `seq` values, which start at 1, so 0 means nothing has been delivered yet.
    std::uint64_t newestSequenced[2] = {0, 0};
};

struct LoopbackNetwork::Packet {
    enum class Kind : std::uint8_t { Connect, Data, Disconnect, TimeOut } kind = Kind::Data;
    std::uint64_t at = 0, seq = 0;
    int direction = 0;  // 0: to server, 1: to client
    ConnectionId conn = 0;
    Delivery delivery = Delivery::Reliable;
    CloseReason reason = CloseReason::ClientLeft;
    std::vector<std::uint8_t> bytes;
};

namespace {
// The standard heap keeps its largest element in front, so ordering by "later" puts the earliest
// packet there. Equal times fall back to `seq`, which keeps send order.
bool later(const auto& a, const auto& b) { return a.at != b.at ? a.at > b.at : a.seq > b.seq; }
}  // namespace

class LoopbackLink final : public ClientLink {
  public:
    LoopbackLink(LoopbackNetwork& net, std::shared_ptr<LoopbackNetwork::Endpoint> ep)
        : net_(net), ep_(std::move(ep)) {}
    ~LoopbackLink() override {
        // A link dropped without a goodbye is a vanished client.
        if (!ep_->networkGone && ep_->state != LinkState::Disconnected && !ep_->vanished)
            net_.vanish(*this);
    }

    bool connect(const std::string&) override {
        if (ep_->networkGone || ep_->state != LinkState::Disconnected || ep_->vanished)
            return false;
        ep_->state = LinkState::Connecting;
        LoopbackNetwork::Packet p;
        p.kind = LoopbackNetwork::Packet::Kind::Connect;
        p.direction = 0;
        p.conn = ep_->id;
        // Sent as reliable so that loss can't swallow it and reliable data sent afterwards can't
        // arrive ahead of it.
        net_.schedule(std::move(p), true);
        return true;
    }

    void send(std::span<const std::uint8_t> bytes, Delivery delivery) override {
        if (ep_->networkGone || ep_->state != LinkState::Connected || ep_->vanished) return;
        LoopbackNetwork::Packet p;
        p.direction = 0;
        p.conn = ep_->id;
        p.delivery = delivery;
        p.bytes = net_.takeBuffer(bytes);
        net_.schedule(std::move(p), delivery == Delivery::Reliable);
    }

    void recycle(std::vector<std::uint8_t>&& buffer) override {
        if (!ep_->networkGone) net_.giveBack(std::move(buffer));
    }

    void disconnect() override {
        if (ep_->networkGone || ep_->state == LinkState::Disconnected || ep_->vanished) return;
        // The client's side ends at once, while the server learns of it only when the packet
        // arrives. Data still on its way to the client is then discarded by `deliver`, and a later
        // close from the server adds no second Disconnected event.
        ep_->state = LinkState::Disconnected;
        LoopbackNetwork::Packet p;
        p.kind = LoopbackNetwork::Packet::Kind::Disconnect;
        p.direction = 0;
        p.conn = ep_->id;
        p.reason = CloseReason::ClientLeft;
        net_.schedule(std::move(p), true);
        LinkEvent e{LinkEvent::Kind::Disconnected, {}, CloseReason::ClientLeft};
        ep_->inbox.push_back(std::move(e));
    }

    void poll(std::vector<LinkEvent>& out) override {
        for (auto& e : ep_->inbox) out.push_back(std::move(e));
        ep_->inbox.clear();
    }

    LinkState state() const override { return ep_->state; }
    int roundTripMs() const override {
        // Each way adds half the jitter on average, so both ways add it once: latency 20 and
        // jitter 10 give 50.
        return static_cast<int>(2 * ep_->conditions.latencyMs + ep_->conditions.jitterMs);
    }

    LoopbackNetwork::Endpoint& endpoint() { return *ep_; }

  private:
    LoopbackNetwork& net_;
    std::shared_ptr<LoopbackNetwork::Endpoint> ep_;
};

LoopbackNetwork::LoopbackNetwork(std::uint64_t seed) : rng_(seed) {}
LoopbackNetwork::~LoopbackNetwork() {
    // Links keep a plain reference to the network and may outlive it; they check this flag before
    // using that reference.
    for (auto& [_, ep] : endpoints_) ep->networkGone = true;
}

std::unique_ptr<ClientLink> LoopbackNetwork::createLink() {
    auto ep = std::make_shared<Endpoint>();
    ep->id = nextId_++;
    ep->conditions = conditions_;
    endpoints_[ep->id] = ep;
    return std::make_unique<LoopbackLink>(*this, ep);
}

std::uint64_t LoopbackNetwork::delay(const LinkConditions& c) {
    std::uint64_t d = c.latencyMs;
    // Without jitter no random number is drawn, so the setting also changes which numbers later
    // loss and jitter draws receive.
    if (c.jitterMs) d += std::uniform_int_distribution<std::uint32_t>(0, c.jitterMs)(rng_);
    return d;
}

void LoopbackNetwork::schedule(Packet p, bool reliable) {
    auto it = endpoints_.find(p.conn);
    if (it == endpoints_.end()) return;
    Endpoint& ep = *it->second;
    // Decided before a `seq` is assigned, so a lost packet leaves no trace in the queue or in the
    // ordering state.
    if (!reliable && ep.conditions.loss > 0 &&
        std::uniform_real_distribution<double>(0, 1)(rng_) < ep.conditions.loss)
        return;
    p.at = now_ + delay(ep.conditions);
    p.seq = ++seq_;
    if (reliable) {
        // Jitter must not reorder reliable messages. With latency 10, one sent at 0 with jitter 20
        // arrives at 30; the next, sent at 5 with no jitter, would arrive at 15 and is moved to
        // 30, where its higher `seq` keeps it second.
        p.at = std::max(p.at, ep.lastReliableAt[p.direction]);
        ep.lastReliableAt[p.direction] = p.at;
    }
    queue_.push_back(std::move(p));
    std::push_heap(queue_.begin(), queue_.end(), [](auto& a, auto& b) { return later(a, b); });
}

void LoopbackNetwork::send(ConnectionId to, std::span<const std::uint8_t> bytes,
                           Delivery delivery) {
    Packet p;
    p.direction = 1;
    p.conn = to;
    p.delivery = delivery;
    p.bytes = takeBuffer(bytes);
    schedule(std::move(p), delivery == Delivery::Reliable);
}

std::vector<std::uint8_t> LoopbackNetwork::takeBuffer(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> buffer;
    if (!spareBuffers_.empty()) {
        buffer = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
    }
    // `assign` replaces the old contents but reuses the spare buffer's capacity when it is large
    // enough.
    buffer.assign(bytes.begin(), bytes.end());
    return buffer;
}

void LoopbackNetwork::giveBack(std::vector<std::uint8_t>&& buffer) {
    // Enough for every packet of a busy simulated room in flight at once.
    constexpr std::size_t kKept = 4096;
    // A buffer whose bytes were moved into a client's inbox comes back here without capacity and
    // isn't worth keeping; the client can return the real one through `recycle`.
    if (buffer.capacity() == 0 || spareBuffers_.size() >= kKept) return;
    spareBuffers_.push_back(std::move(buffer));
}

void LoopbackNetwork::close(ConnectionId who, CloseReason reason) {
    auto it = endpoints_.find(who);
    if (it == endpoints_.end() || !it->second->serverKnows) return;
    // The server hears of the end at once (as a transport reports it), the client after
    // the messages already on their way to it.
    Packet toServer;
    // Queued directly rather than through `schedule`, so it gets no delay. Going through the queue
    // also means `onDisconnected` runs from `pump`, not from inside the server's own call to
    // `close`.
    toServer.kind = Packet::Kind::TimeOut;
    toServer.direction = 0;
    toServer.conn = who;
    toServer.reason = reason;
    toServer.at = now_;
    toServer.seq = ++seq_;
    queue_.push_back(std::move(toServer));
    std::push_heap(queue_.begin(), queue_.end(), [](auto& a, auto& b) { return later(a, b); });
    Packet toClient;
    toClient.kind = Packet::Kind::Disconnect;
    toClient.direction = 1;
    toClient.conn = who;
    toClient.reason = reason;
    schedule(std::move(toClient), true);
}

void LoopbackNetwork::vanish(ClientLink& link) {
    auto& ep = static_cast<LoopbackLink&>(link).endpoint();
    if (ep.vanished) return;
    ep.vanished = true;
    // If the connect request is still on its way, `deliver` will discard it for a vanished link,
    // so the server has nothing to time out.
    if (!ep.serverKnows && ep.state != LinkState::Connected) return;
    Packet p;
    p.kind = Packet::Kind::TimeOut;
    p.direction = 0;
    p.conn = ep.id;
    p.reason = CloseReason::TimedOut;
    // Pushed straight onto the heap so that latency and jitter don't stretch the timeout.
    p.at = now_ + timeoutMs;
    p.seq = ++seq_;
    queue_.push_back(std::move(p));
    std::push_heap(queue_.begin(), queue_.end(), [](auto& a, auto& b) { return later(a, b); });
}

void LoopbackNetwork::deliver(Packet& p) {
    auto it = endpoints_.find(p.conn);
    if (it == endpoints_.end()) return;
    // A copy of the pointer, because a server callback may create links and rehash the map, which
    // would invalidate `it`.
    auto ep = it->second;
    const int dir = p.direction;
    if (p.delivery == Delivery::UnreliableSequenced && p.kind == Packet::Kind::Data) {
        if (p.seq < ep->newestSequenced[dir]) return;  // an older one never overtakes a newer
        ep->newestSequenced[dir] = p.seq;
    }
    if (dir == 0) {
        if (!server_) return;
        switch (p.kind) {
            case Packet::Kind::Connect:
                if (ep->vanished) return;
                // Set before the callback so that the server can already close the connection from
                // inside `onConnected`; `close` ignores connections the server doesn't know.
                ep->serverKnows = true;
                server_->onConnected(ep->id, "loopback:" + std::to_string(ep->id), now_);
                {
                    Packet back;
                    back.kind = Packet::Kind::Connect;
                    back.direction = 1;
                    back.conn = ep->id;
                    schedule(std::move(back), true);
                }
                break;
            case Packet::Kind::Data:
                if (ep->serverKnows && !ep->vanished)
                    server_->onReceived(ep->id, p.bytes, p.delivery, now_);
                break;
            case Packet::Kind::Disconnect:
            case Packet::Kind::TimeOut:
                // Keeps the server to one `onDisconnected` per connection when a goodbye and a
                // timeout are both queued.
                if (!ep->serverKnows) return;
                ep->serverKnows = false;
                server_->onDisconnected(ep->id, p.reason, now_);
                break;
        }
        return;
    }
    if (ep->vanished) return;
    switch (p.kind) {
        case Packet::Kind::Connect:
            // The link may have disconnected while the reply was travelling; a late reply must not
            // revive it.
            if (ep->state != LinkState::Connecting) return;
            ep->state = LinkState::Connected;
            ep->inbox.push_back(LinkEvent{LinkEvent::Kind::Connected, {}, CloseReason::ClientLeft});
            break;
        case Packet::Kind::Data:
            if (ep->state == LinkState::Connected)
                ep->inbox.push_back(LinkEvent{LinkEvent::Kind::Received, std::move(p.bytes),
                                              CloseReason::ClientLeft});
            break;
        case Packet::Kind::Disconnect:
        case Packet::Kind::TimeOut:
            if (ep->state == LinkState::Disconnected) return;
            ep->state = LinkState::Disconnected;
            ep->inbox.push_back(LinkEvent{LinkEvent::Kind::Disconnected, {}, p.reason});
            break;
    }
}

void LoopbackNetwork::pump() {
    auto cmp = [](auto& a, auto& b) { return later(a, b); };
    // The front is read afresh each round, so a reply sent during delivery with no latency goes
    // out in the same pump.
    while (!queue_.empty() && queue_.front().at <= now_) {
        std::pop_heap(queue_.begin(), queue_.end(), cmp);
        // The packet leaves the queue before delivery because `deliver` can push new packets and
        // reallocate the vector.
        Packet p = std::move(queue_.back());
        queue_.pop_back();
        deliver(p);
        giveBack(std::move(p.bytes));  // what the server read, or a packet dropped
    }
}

void LoopbackNetwork::advance(std::uint64_t ms) {
    const std::uint64_t target = now_ + ms;
    // Jumps from one due moment to the next instead of stepping through each millisecond. From a
    // fresh clock with `tickMs` 10, `advance(25)` ticks at 0, 10 and 20, then stops at 25 with the
    // next tick due at 30.
    for (;;) {
        pump();
        std::uint64_t next = nextTick_;
        if (!queue_.empty()) next = std::min(next, queue_.front().at);
        if (next > target) break;
        now_ = std::max(now_, next);
        if (now_ >= nextTick_) {
            // Packets due at this very moment reach the server before its tick does.
            pump();
            if (server_) server_->tick(now_);
            // At least 1 ms ahead, or a `tickMs` of 0 would keep the loop at the same moment
            // forever.
            nextTick_ = now_ + std::max<std::uint32_t>(1, tickMs);
        }
    }
    now_ = target;
    pump();
}

LoopbackService::LoopbackService(ServerConfig config, std::uint64_t seed)
    : network_(std::make_unique<LoopbackNetwork>(seed)),
      core_(std::make_unique<ServerCore>(std::move(config), *network_)) {
    // The core needs the network as its sender when it is built, so the network learns of its
    // receiver only afterwards. Nothing may be pumped before this. Members are destroyed in
    // reverse order, so the core goes first, while its sender still exists.
    network_->attach(*core_);
}

LoopbackService::~LoopbackService() = default;

}  // namespace net
