// An ENet client link that a test environment keeps moving: passing time services every
// live link's protocol (handshake, acknowledgements), as a client's frame loop would,
// even while the test itself does not poll it. Shared by the in-process and the daemon
// scenario environments.
#pragma once

#include <memory>
#include <set>

#include "platform/net/enet/enet_client_link.h"

namespace roomtest {

class ServicedEnetLink final : public net::ClientLink {
  public:
    using Registry = std::set<ServicedEnetLink*>;
    explicit ServicedEnetLink(std::shared_ptr<Registry> registry) : registry_(std::move(registry)) {
        registry_->insert(this);
    }
    ~ServicedEnetLink() override { registry_->erase(this); }

    bool connect(const std::string& address) override { return link_.connect(address); }
    void send(std::span<const std::uint8_t> bytes, net::Delivery delivery) override {
        link_.send(bytes, delivery);
    }
    void disconnect() override { link_.disconnect(); }
    void poll(std::vector<net::LinkEvent>& out) override { link_.poll(out); }
    net::LinkState state() const override { return link_.state(); }
    int roundTripMs() const override { return link_.roundTripMs(); }

    net::EnetClientLink& enet() { return link_; }

    static void serviceAll(const Registry& registry) {
        for (auto* link : registry) link->link_.service();
    }

  private:
    std::shared_ptr<Registry> registry_;
    net::EnetClientLink link_;
};

}  // namespace roomtest
