// Listening sockets that refuse a busy address. cpp-httplib's default socket options
// include SO_REUSEPORT, with which a second daemon on the same port shares its
// connections silently; here a busy port is an error that says "address in use".
#pragma once

#include <string>

#include "servers/common/host_port.h"

namespace httplib {
class Server;
}

namespace daemonkit {

// Binds `server` to `where` with SO_REUSEADDR only (a restart may reuse a port in
// TIME_WAIT). The bound port (a free one for port 0), or -1 with `error` saying why
// ("cannot listen on 127.0.0.1:8080: address in use").
int bindHttp(httplib::Server& server, const HostPort& where, std::string& error);

// Why `where` cannot be bound, found by trying once more: "address in use", "address not
// available on this machine", "permission denied" ...
std::string listenFailure(const HostPort& where, bool udp);

}  // namespace daemonkit
