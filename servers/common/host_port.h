// "host:port" as both daemons take it on their command lines and in their config files:
// the whole text, a port from 1 to 65535 (0 asks for any free port), an IPv4 address or a
// host name in front.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daemonkit {

struct HostPort {
    std::string host;
    std::uint16_t port = 0;  // 0: any free port

    std::string text() const { return host + ":" + std::to_string(port); }
};

// None with `error` saying what is wrong ("port 70000 is out of range 1-65535") when the
// text is not host:port.
std::optional<HostPort> parseHostPort(std::string_view text, std::string& error);

}  // namespace daemonkit
