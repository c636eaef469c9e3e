// The loopback transport as a scenario environment: simulated time, a little latency so
// ordering across the network is exercised.
#include "platform/net/loopback_transport.h"
#include "platform/net/server_core.h"
#include "tests/net/scenario_transports.h"

namespace net::test {

namespace {
// Adapts a LoopbackService to the ScenarioEnv interface so that scenarios run in simulated time:
// step() advances the network's clock instead of waiting, and nowMs() reads that same clock.
// Links, vanishing and the time-out go through the one network inside service_, so a link must be
// used with the environment that made it.
class LoopbackEnv final : public ScenarioEnv {
  public:
    explicit LoopbackEnv(ServerConfig config) : service_(std::move(config), 7) {
        service_.network().setConditions(LinkConditions{2, 0, 0});
        // Copied once; timeoutMs() returns this copy, not a later change to the network's setting.
        timeout_ = service_.network().timeoutMs;
    }
    std::unique_ptr<ClientLink> makeLink() override { return service_.network().createLink(); }
    std::string address() const override { return "loopback"; }
    std::uint64_t nowMs() override { return service_.network().now(); }
    void step(std::uint32_t ms) override { service_.network().advance(ms); }
    void vanish(ClientLink& link) override { service_.network().vanish(link); }
    std::uint32_t timeoutMs() const override { return timeout_; }
    const ServerStats* stats() override { return &service_.core().stats(); }

  private:
    LoopbackService service_;
    std::uint32_t timeout_ = 0;
};
}  // namespace

std::unique_ptr<ScenarioEnv> makeLoopbackEnv(ServerConfig config) {
    return std::make_unique<LoopbackEnv>(std::move(config));
}

}  // namespace net::test
