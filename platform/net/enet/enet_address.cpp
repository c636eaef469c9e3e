// "host:port" parsing and formatting for ENet addresses.
#include "platform/net/enet/enet_address.h"

#include <enet/enet.h>

#include <charconv>

namespace net {

std::optional<HostPort> parseHostPort(const std::string& text) {
    // Splitting at the last colon leaves earlier ones in the host: "a:b:80" gives host "a:b" and
    // port 80.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, port);
    // `end != last` rejects trailing text such as "80x"; 70000 fits `unsigned`, so the range check
    // must stop it before the cast would wrap it to 4464. Port 0 passes.
    if (error != std::errc{} || end != last || port > 65535) return std::nullopt;
    return HostPort{text.substr(0, colon), static_cast<std::uint16_t>(port)};
}

bool toEnetAddress(const HostPort& hostPort, ENetAddress& out) {
    out.port = hostPort.port;
    // Fills in only the host, so the port set above survives; on failure `out` already holds the
    // new port.
    return enet_address_set_host(&out, hostPort.host.c_str()) == 0;
}

std::string formatEnetAddress(const ENetAddress& address) {
    char ip[64] = {};
    if (enet_address_get_host_ip(&address, ip, sizeof ip) != 0)
        return "?:" + std::to_string(address.port);
    return std::string(ip) + ":" + std::to_string(address.port);
}

}  // namespace net
