// An in-process transport for the chat and voice tests and benchmarks: client links whose
// messages reach a server core at once, and a server sender whose messages wait in each
// link until its owner polls. Deterministic; the test owns the clock.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/transport.h"

namespace korvo::testing {

class MemoryHub final : public net::ServerSender {
public:
    struct LinkState {
        net::ConnectionId id = 0;
        net::LinkState state = net::LinkState::Disconnected;
        std::vector<net::LinkEvent> inbox;
        bool vanished = false;  // stopped talking without a goodbye
    };

    class Link final : public net::ClientLink {
    public:
        Link(MemoryHub& hub, std::shared_ptr<LinkState> s) : hub_(hub), s_(std::move(s)) {}
        ~Link() override { disconnect(); }
        bool connect(const std::string&) override {
            if (s_->state != net::LinkState::Disconnected) return false;
            hub_.open(s_);
            return true;
        }
        void send(std::span<const std::uint8_t> bytes, net::Delivery delivery) override {
            if (s_->state != net::LinkState::Connected || s_->vanished) return;
            ++hub_.clientMessages;
            hub_.receiver_->onReceived(s_->id, bytes, delivery, hub_.now);
        }
        void disconnect() override {
            if (s_->state == net::LinkState::Disconnected) return;
            s_->state = net::LinkState::Disconnected;
            if (!s_->vanished) hub_.receiver_->onDisconnected(s_->id, net::CloseReason::ClientLeft, hub_.now);
            hub_.links_.erase(s_->id);
            s_->inbox.push_back({net::LinkEvent::Kind::Disconnected, {}, net::CloseReason::ClientLeft});
        }
        void poll(std::vector<net::LinkEvent>& out) override {
            for (auto& e : s_->inbox) out.push_back(std::move(e));
            s_->inbox.clear();
        }
        net::LinkState state() const override { return s_->state; }
        int roundTripMs() const override { return 0; }
        // Goes silent like a phone that lost its network: the server must time it out.
        void vanish() { s_->vanished = true; }
        net::ConnectionId id() const { return s_->id; }

    private:
        MemoryHub& hub_;
        std::shared_ptr<LinkState> s_;
    };

    explicit MemoryHub(net::ServerReceiver* receiver = nullptr) : receiver_(receiver) {}
    void attach(net::ServerReceiver& receiver) { receiver_ = &receiver; }

    std::unique_ptr<Link> makeLink() { return std::make_unique<Link>(*this, std::make_shared<LinkState>()); }

    // Advances the clock, hands the core its tick and finishes the closes it asked for.
    void advance(std::uint64_t ms) {
        now += ms;
        receiver_->tick(now);
        finishCloses();
    }
    void finishCloses() {
        auto closes = std::move(pendingCloses_);
        pendingCloses_.clear();
        for (auto [id, reason] : closes) receiver_->onDisconnected(id, reason, now);
    }

    // Bytes from a connection, as a hostile client would send them.
    void injectFrom(net::ConnectionId who, std::span<const std::uint8_t> bytes) {
        receiver_->onReceived(who, bytes, net::Delivery::Reliable, now);
    }

    void send(net::ConnectionId to, std::span<const std::uint8_t> bytes, net::Delivery delivery) override {
        ++serverMessages;
        if (delivery != net::Delivery::Reliable) ++serverUnreliable;
        auto it = links_.find(to);
        if (it == links_.end() || it->second->vanished) return;
        it->second->inbox.push_back({net::LinkEvent::Kind::Received, {bytes.begin(), bytes.end()}, {}});
    }
    void close(net::ConnectionId who, net::CloseReason reason) override {
        auto it = links_.find(who);
        if (it == links_.end()) return;
        it->second->state = net::LinkState::Disconnected;
        it->second->inbox.push_back({net::LinkEvent::Kind::Disconnected, {}, reason});
        links_.erase(it);
        pendingCloses_.emplace_back(who, reason);
    }

    std::uint64_t now = 1000;
    std::uint64_t clientMessages = 0;
    std::uint64_t serverMessages = 0;
    std::uint64_t serverUnreliable = 0;

private:
    void open(const std::shared_ptr<LinkState>& s) {
        s->id = nextId_++;
        s->state = net::LinkState::Connected;
        s->inbox.push_back({net::LinkEvent::Kind::Connected, {}, {}});
        links_[s->id] = s;
        receiver_->onConnected(s->id, "memory", now);
    }

    net::ServerReceiver* receiver_;
    std::unordered_map<net::ConnectionId, std::shared_ptr<LinkState>> links_;
    std::vector<std::pair<net::ConnectionId, net::CloseReason>> pendingCloses_;
    net::ConnectionId nextId_ = 1;
};

}  // namespace korvo::testing
