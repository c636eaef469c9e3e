// A korvo-roomd process as a scenario environment: the room-service scenarios and the
// game's client API run against the daemon over ENet on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/scenario_transports.h"
#include "tests/room/roomd_process.h"
#include "tests/room/serviced_enet_link.h"

namespace roomtest {

class RoomdEnv final : public net::test::ScenarioEnv {
  public:
    // The --timeout-ms the tests that time clients out start the daemon with.
    static constexpr std::uint32_t kTimeoutMs = 1000;

    explicit RoomdEnv(std::vector<std::string> flags) : daemon_(std::move(flags)) {
        EXPECT_TRUE(daemon_.waitReady());
    }

    std::unique_ptr<net::ClientLink> makeLink() override {
        return std::make_unique<ServicedEnetLink>(links_);
    }
    std::string address() const override { return daemon_.address(); }
    std::uint64_t nowMs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - started_)
                                              .count());
    }
    void step(std::uint32_t ms) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            ServicedEnetLink::serviceAll(*links_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < until);
    }
    void vanish(net::ClientLink& link) override {
        dynamic_cast<ServicedEnetLink&>(link).enet().vanish();
    }
    std::uint32_t timeoutMs() const override { return kTimeoutMs; }
    const net::ServerStats* stats() override { return nullptr; }  // see the metrics test

    RoomdProcess& daemon() { return daemon_; }

  private:
    RoomdProcess daemon_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::shared_ptr<ServicedEnetLink::Registry> links_ =
        std::make_shared<ServicedEnetLink::Registry>();
};

// A scenario on a daemon started with `flags`; `env` points at its environment.
inline net::test::ScenarioTransport daemonWith(std::vector<std::string> flags, RoomdEnv*& env) {
    return {"Roomd", [flags, &env](net::ServerConfig) {
                auto made = std::make_unique<RoomdEnv>(flags);
                env = made.get();
                return made;
            }};
}

}  // namespace roomtest
