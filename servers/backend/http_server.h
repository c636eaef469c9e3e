// The HTTP binding of the backend: routes "{base}{script}.php" to the scripts, answers the
// connectivity check GET "/" and the health check GET /healthz, and serves GET /metrics to
// loopback and the allowed addresses.
#pragma once

#include <memory>
#include <string>

#include "servers/backend/backend.h"

namespace backend {

class HttpServer {
  public:
    explicit HttpServer(Backend& backend);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // False (with `error`) when the TLS files do not load.
    bool ok(std::string& error) const;
    // Binds; returns the port (an ephemeral one when `port` is 0), or -1 with `error`
    // saying why ("cannot listen on 127.0.0.1:8080: address in use"). A port another
    // process serves is refused, never shared.
    int bind(const std::string& host, int port, std::string& error);
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when serving failed.
    bool serve();
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace backend
