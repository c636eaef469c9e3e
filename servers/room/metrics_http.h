// The metrics endpoint: a tiny HTTP responder on its own thread that answers
// GET /metrics with whatever text the daemon last published, and GET /healthz with 200
// while the service loop keeps publishing (503 when it has stalled).
#pragma once

#include <memory>
#include <string>

namespace roomd {

class MetricsHttp {
  public:
    MetricsHttp();
    ~MetricsHttp();
    // Binds host:port and starts serving; false with a reason when it cannot bind.
    bool start(const std::string& hostPort, std::string& error);
    void publish(std::string text);
    void stop();
    int port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace roomd
