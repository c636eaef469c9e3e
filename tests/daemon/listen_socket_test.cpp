// A busy port is refused with "address in use" instead of being shared.
#include "servers/common/listen_socket.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

TEST(ListenSocket, SecondServerOnAPortIsRefused) {
    httplib::Server first, second;
    std::string error;
    // Port 0 lets the system choose, and the result is the port really bound. The first server
    // stays alive to the end of the test, so it still holds that port when the second one tries.
    const int port = daemonkit::bindHttp(first, {"127.0.0.1", 0}, error);
    ASSERT_GT(port, 0) << error;
    EXPECT_EQ(daemonkit::bindHttp(second, {"127.0.0.1", static_cast<std::uint16_t>(port)}, error),
              -1);
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(port) + ": address in use");
}

TEST(ListenSocket, ExplainsOtherFailures) {
    // The address is from a block reserved for documentation, which no machine should own, and
    // names under .invalid are reserved never to resolve.
    EXPECT_EQ(daemonkit::listenFailure({"192.0.2.1", 9000}, false),
              "address not available on this machine");
    EXPECT_NE(
        daemonkit::listenFailure({"no-such-host.invalid", 9000}, true).find("does not resolve"),
        std::string::npos);
}

}  // namespace
