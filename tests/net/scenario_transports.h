// The transports the room-service scenarios run over. Each maker builds a fresh server
// with the given config and hands out client links to it; add a transport by adding a
// maker to scenarioTransports().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/server_config.h"
#include "platform/net/transport.h"

namespace net::test {

class ScenarioEnv {
  public:
    virtual ~ScenarioEnv() = default;
    virtual std::unique_ptr<ClientLink> makeLink() = 0;
    virtual std::string address() const = 0;
    virtual std::uint64_t nowMs() = 0;
    // Lets `ms` of time pass for the server and the network (clients are serviced by the caller).
    virtual void step(std::uint32_t ms) = 0;
    // The link goes silent without a goodbye; the server must time it out.
    virtual void vanish(ClientLink& link) = 0;
    // How long the server takes to time out a vanished link.
    virtual std::uint32_t timeoutMs() const = 0;
    // The server's counters, or nullptr when the server runs out of reach.
    virtual const ServerStats* stats() = 0;
};

struct ScenarioTransport {
    std::string name;
    std::function<std::unique_ptr<ScenarioEnv>(ServerConfig)> make;
};

std::unique_ptr<ScenarioEnv> makeLoopbackEnv(ServerConfig config);
#if defined(KORVO_HAVE_NET_ENET_SCENARIO)
std::unique_ptr<ScenarioEnv> makeEnetEnv(ServerConfig config);  // tests/net/scenario_enet.cpp
#endif

inline std::vector<ScenarioTransport> scenarioTransports() {
    std::vector<ScenarioTransport> list{{"Loopback", makeLoopbackEnv}};
#if defined(KORVO_HAVE_NET_ENET_SCENARIO)
    list.push_back({"Enet", makeEnetEnv});
#endif
    return list;
}

}  // namespace net::test
