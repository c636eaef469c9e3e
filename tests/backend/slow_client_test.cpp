// Slow and greedy clients: requests that never finish arriving are cut off at their
// deadline, one address holds a bounded number of connections, and while hundreds of
// connections trickle their request heads, everyone else is answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/backend/raw_http.h"
#include "tests/backend/test_server.h"

namespace backend::testing {
namespace {

using std::chrono::milliseconds;

std::string metrics(TestServer& s) { return s.backend().metrics().render(); }

TEST(SlowClients, NormalRequestsAreAnsweredWhile200ConnectionsTrickle) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) {
        b.threads = 8;
        b.requestDeadlineMilliseconds = 1500;
    });
    const std::string token = s.newPlayer("Alice");
    // Two hundred connections from as many addresses send a header line every 200 ms;
    // the ones cut off at their deadline come back at once.
    Trickle attack(s.port(), 200, milliseconds(200));
    std::this_thread::sleep_for(milliseconds(500));
    for (int i = 0; i < 20; ++i) {
        const Answer a = postFrom("127.0.0.1", s.port(), "kx_Ranking", {{"top", "10"}}, token,
                                  milliseconds(5000));
        EXPECT_EQ(a.status, 200) << "request " << i << ": " << a.body;
        std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_GT(attack.closedByServer(), 0) << "the deadline never cut a slow request off";
}

TEST(SlowClients, ARequestThatDoesNotArriveInTimeIsAnswered408AndClosed) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.requestDeadlineMilliseconds = 300; });
    const int fd = connectFrom("127.0.0.2", s.port());
    ASSERT_GE(fd, 0);
    // One header line every 50 ms: each byte is on time, the whole head is not.
    std::thread writer([fd] {
        const std::string head = "POST /game/kx_Login.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!sendText(fd, head)) return;
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(milliseconds(50));
            if (!sendText(fd, "X-Slow: y\r\n")) return;
        }
    });
    const Answer a = readAnswer(fd, milliseconds(2500));
    writer.join();
    ::close(fd);
    EXPECT_EQ(a.status, 408) << a.body;
    EXPECT_NE(metrics(s).find("korvo_backend_request_timeouts_total 1"), std::string::npos)
        << metrics(s);

    // A body that stops halfway is cut off the same way.
    const int half = connectFrom("127.0.0.2", s.port());
    const std::string request =
        "POST /game/kx_Login.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n\r\nname=ann";
    ASSERT_TRUE(sendText(half, request));
    EXPECT_EQ(readAnswer(half, milliseconds(2500)).status, 408);
    ::close(half);
}

TEST(SlowClients, OneAddressHoldsABoundedNumberOfConnections) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.maxConnectionsPerAddress = 4; });
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(connectFrom("127.0.0.3", s.port()));
        ASSERT_GE(held.back(), 0);
        ASSERT_TRUE(sendText(held.back(), "GET / HTTP/1.1\r\n"));
    }
    // Let the server take them all in before the one too many comes.
    std::this_thread::sleep_for(milliseconds(200));
    const Answer refused = postFrom("127.0.0.3", s.port(), "kx_Init", {}, {}, milliseconds(2000));
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(postFrom("127.0.0.4", s.port(), "kx_Init", {}).status, 200);
    EXPECT_NE(metrics(s).find("korvo_backend_connections_refused_total 1"), std::string::npos)
        << metrics(s);

    // A connection given back frees its place.
    ::close(held.back());
    held.pop_back();
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(postFrom("127.0.0.3", s.port(), "kx_Init", {}).status, 200);
    for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace backend::testing
