// Reading korvo-roomd's metrics page in tests: one sample's value, and the page itself.
#pragma once

#include <httplib.h>

#include <string>

namespace roomtest {

// The value of one sample line ("name{labels} value") of a Prometheus page, or -1.
inline double metric(const std::string& page, const std::string& sample) {
    const auto at = page.find("\n" + sample + " ");
    if (at == std::string::npos) return -1;
    return std::stod(page.substr(at + sample.size() + 2));
}

inline std::string scrape(std::uint16_t port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    auto result = client.Get("/metrics");
    if (!result || result->status != 200) return {};
    return result->body;
}

}  // namespace roomtest
