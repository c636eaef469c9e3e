// "host:port" text to and from ENet addresses, for the daemon's flags and client links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct _ENetAddress;  // NOLINT(bugprone-reserved-identifier): ENet's own name

namespace net {

struct HostPort {
    std::string host;
    std::uint16_t port = 0;
};

// Splits "127.0.0.1:5055" (or "[::1]:5055"-free IPv4 / host names); none when malformed
// or when the port is missing or out of range.
std::optional<HostPort> parseHostPort(const std::string& text);

// Resolves into an ENet address; false when the host does not resolve.
bool toEnetAddress(const HostPort& hostPort, _ENetAddress& out);

// "a.b.c.d:port" of an ENet address, for logs.
std::string formatEnetAddress(const _ENetAddress& address);

}  // namespace net
