// host:port as the daemons take it: the whole text, a real port, a plain host.
#include "servers/common/host_port.h"

#include <gtest/gtest.h>

namespace {

// A null host selects the refusal branch of the test, where port is ignored. For accepted texts
// says is not read, hence the empty strings.
struct HostPortCase {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
    const char* says;  // part of the error when refused
};

class HostPortParse : public testing::TestWithParam<HostPortCase> {};

TEST_P(HostPortParse, WholeTextOrARefusalThatSaysWhy) {
    const HostPortCase& c = GetParam();
    std::string error;
    const auto parsed = daemonkit::parseHostPort(c.text, error);
    if (c.host == nullptr) {
        // The streamed text is evaluated only when the expectation fails, that is when parsed
        // holds a value, so dereferencing it here is valid.
        EXPECT_FALSE(parsed) << parsed->host << ":" << parsed->port;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        return;
    }
    // ASSERT leaves the test on failure, which keeps the two lines below from dereferencing an
    // empty result.
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
}

// The port cases sit on both sides of the limit: 65535 passes, 70000 does not. 99999999999 does
// not fit a 32-bit int and must still be reported as out of range rather than wrap to some other
// port. For "::1:8080" the complaint must be about the host, so the text may not be cut at its
// first colon, which would leave the host empty as in ":8080".
INSTANTIATE_TEST_SUITE_P(
    Cases, HostPortParse,
    testing::Values(HostPortCase{"127.0.0.1:8080", "127.0.0.1", 8080, ""},
                    HostPortCase{"0.0.0.0:65535", "0.0.0.0", 65535, ""},
                    HostPortCase{"localhost:1", "localhost", 1, ""},
                    HostPortCase{"127.0.0.1:0", "127.0.0.1", 0, ""},  // any free port
                    HostPortCase{"127.0.0.1:70000", nullptr, 0, "port 70000 is out of range"},
                    HostPortCase{"127.0.0.1:99999999999", nullptr, 0, "out of range"},
                    HostPortCase{"127.0.0.1:18081x", nullptr, 0, "\"18081x\" is not a port"},
                    HostPortCase{"127.0.0.1:-1", nullptr, 0, "is not a port"},
                    HostPortCase{"127.0.0.1:", nullptr, 0, "is not a port"},
                    HostPortCase{"127.0.0.1: 80", nullptr, 0, "is not a port"},
                    HostPortCase{"8080", nullptr, 0, "is not host:port"},
                    HostPortCase{":8080", nullptr, 0, "is not host:port"},
                    HostPortCase{"a b:8080", nullptr, 0, "not an IPv4 address or a host name"},
                    HostPortCase{"::1:8080", nullptr, 0, "not an IPv4 address"}));

}  // namespace
