// Binding cpp-httplib servers and explaining failed binds.
#include "servers/common/listen_socket.h"

#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace daemonkit {

// Binds an HTTP server and, when that fails, learns the reason from a second attempt on a plain
// socket. httplib reports only that binding failed, so listenFailure() resolves the address again,
// binds, closes and turns errno into words. The socket options must be set before the bind call,
// because httplib applies them when it creates the socket. Serving requests is left to the caller.
int bindHttp(httplib::Server& server, const HostPort& where, std::string& error) {
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int port = -1;
    if (where.port == 0) {
        port = server.bind_to_any_port(where.host);
    } else if (server.bind_to_port(where.host, where.port)) {
        port = where.port;
    }
    if (port <= 0) {
        error = "cannot listen on " + where.text() + ": " + listenFailure(where, false);
        return -1;
    }
    return port;
}

std::string listenFailure(const HostPort& where, bool udp) {
    addrinfo hints{};
    // Lets the host resolve to IPv4 and IPv6 addresses alike; the loop tries them in turn.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = udp ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(where.port);
    if (getaddrinfo(where.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return "host \"" + where.host + "\" does not resolve";
    // Ends as the errno of the last address tried, or 0 as soon as one can be bound.
    int error = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        int yes = 1;
        // Same option as in bindHttp(), so a port in TIME_WAIT is not reported as busy. For UDP it
        // could let two sockets share the port and hide the clash.
        if (!udp) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const int rc = bind(fd, a->ai_addr, a->ai_addrlen);
        // Saved before close(), which may overwrite errno.
        error = rc == 0 ? 0 : errno;
        close(fd);
        if (rc == 0) break;
    }
    freeaddrinfo(found);
    switch (error) {
        case 0:
            return "the address was busy and is free now";
        case EADDRINUSE:
            return "address in use";
        case EADDRNOTAVAIL:
            return "address not available on this machine";
        case EACCES:
            return "permission denied";
        default:
            return std::strerror(error);
    }
}

}  // namespace daemonkit
