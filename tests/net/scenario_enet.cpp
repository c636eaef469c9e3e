// ENet over 127.0.0.1 as a scenario environment: the real UDP transport and server core in
// this process, serviced in real time while the scenario steps.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/net/enet/enet_client_link.h"
#include "platform/net/enet/enet_server_transport.h"
#include "platform/net/server_core.h"
#include "tests/net/scenario_transports.h"
#include "tests/room/serviced_enet_link.h"

namespace net::test {

namespace {

EnetServerOptions scenarioServerOptions(const ServerConfig& config) {
    EnetServerOptions options;
    options.listen = "127.0.0.1:0";
    options.maxConnections = 64;
    options.maxMessageBytes = config.maxMessageBytes;
    // Short enough for the time-out scenario, long enough for a busy sanitizer run.
    options.timeoutMinMs = 1000;
    options.timeoutMaxMs = 2000;
    return options;
}

using roomtest::ServicedEnetLink;

class EnetEnv final : public ScenarioEnv {
  public:
    explicit EnetEnv(ServerConfig config)
        : transport_(scenarioServerOptions(config)), core_(std::move(config), transport_) {
        transport_.attach(kRoomService, core_);
        std::string error;
        opened_ = transport_.open(error);
        EXPECT_TRUE(opened_) << error;
    }

    std::unique_ptr<ClientLink> makeLink() override {
        return std::make_unique<ServicedEnetLink>(links_);
    }
    std::string address() const override {
        return "127.0.0.1:" + std::to_string(transport_.port());
    }
    std::uint64_t nowMs() override { return transport_.nowMs(); }

    void step(std::uint32_t ms) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            transport_.serviceOnce(1);
            ServicedEnetLink::serviceAll(*links_);
        } while (std::chrono::steady_clock::now() < until);
    }

    void vanish(ClientLink& link) override {
        auto* envLink = dynamic_cast<ServicedEnetLink*>(&link);
        ASSERT_NE(envLink, nullptr) << "a link of another transport";
        envLink->enet().vanish();
    }

    std::uint32_t timeoutMs() const override { return 2000; }

    // The server is transport and core together: what the transport dropped before the
    // core could see it counts among the server's drops.
    const ServerStats* stats() override {
        merged_ = core_.stats();
        const auto& t = transport_.stats();
        merged_.dropped[static_cast<std::size_t>(DropReason::Oversized)] += t.droppedOversized;
        merged_.dropped[static_cast<std::size_t>(DropReason::Malformed)] +=
            t.droppedMalformedDatagram + t.droppedBadChannel;
        return &merged_;
    }

  private:
    std::shared_ptr<ServicedEnetLink::Registry> links_ =
        std::make_shared<ServicedEnetLink::Registry>();
    EnetServerTransport transport_;
    ServerCore core_;
    ServerStats merged_;
    bool opened_ = false;
};

}  // namespace

std::unique_ptr<ScenarioEnv> makeEnetEnv(ServerConfig config) {
    return std::make_unique<EnetEnv>(std::move(config));
}

}  // namespace net::test
