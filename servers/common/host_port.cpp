// The one host:port parser of the daemons.
#include "servers/common/host_port.h"

#include <algorithm>
#include <charconv>

namespace daemonkit {

// Splits the text at its last colon, checks the host's characters and then the port, and gives
// back both or an error quoting the refused part. The host is not resolved here. "::1:80" splits
// into "::1" and "80" and is refused for the colons left in the host.
std::optional<HostPort> parseHostPort(std::string_view text, std::string& error) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = "\"" + std::string(text) + "\" is not host:port";
        return std::nullopt;
    }
    const std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    const bool hostOk = std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
    if (!hostOk) {
        error = "\"" + std::string(host) + "\" is not an IPv4 address or a host name";
        return std::nullopt;
    }
    // from_chars stops quietly at the first other character and would read "80x" as 80; all_of is
    // true for an empty text, hence the separate test.
    const bool digits = !port.empty() && std::all_of(port.begin(), port.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        error = "\"" + std::string(port) + "\" is not a port (1-65535)";
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Checked before the cast, which would turn 70000 into 4464. A number too long for unsigned is
    // caught by ec.
    if (ec != std::errc() || value > 65535) {
        error = "port " + std::string(port) + " is out of range 1-65535";
        return std::nullopt;
    }
    return HostPort{std::string(host), static_cast<std::uint16_t>(value)};
}

}  // namespace daemonkit
