// korvo-roomd as a process: flags, readiness, log lines, the metrics endpoint, refusals
// and drops seen from outside, and a clean exit on SIGINT and SIGTERM.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <regex>

#include "platform/net/wire.h"
#include "tests/room/metrics_page.h"
#include "tests/room/raw_room_client.h"
#include "tests/room/roomd_process.h"

namespace roomtest {
namespace {

// Each signal gets its own daemon and client, since the first pass ends with its process gone.
TEST(Roomd, ExitsCleanlyOnSignalAndTellsClients) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        RoomdProcess daemon;
        ASSERT_TRUE(daemon.waitReady());
        RawRoomClient client;
        ASSERT_TRUE(client.connect(daemon.address()));
        client.hello("ann");
        // The Welcome shows the session is fully up, so the close reason checked below reaches a
        // client that was being served, not one still in its handshake.
        ASSERT_TRUE(client.waitFor(net::MsgType::Welcome));
        // The client must be polled while the daemon says goodbye, so stop from a thread.
        std::optional<int> exitCode;
        std::thread stopper([&] { exitCode = daemon.stop(signal); });
        const auto reason = client.waitClosed();
        // The stopper thread writes exitCode, and it is read only after this join, so the two
        // accesses cannot overlap.
        stopper.join();
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(reason, net::CloseReason::ServerShutdown);
        // A zero timeout allows no waiting: the farewell line has to be among the collected output
        // by the time the exit is known.
        EXPECT_TRUE(daemon.waitForLine("korvo-roomd stopped", std::chrono::milliseconds(0)));
    }
}

TEST(Roomd, LogsConnectionsAndRoomChanges) {
    // The hello names no region, and the log line expected below says eu, the first of the two
    // configured here.
    RoomdProcess daemon({"--regions", "eu,us"});
    ASSERT_TRUE(daemon.waitReady());
    RawRoomClient client;
    ASSERT_TRUE(client.connect(daemon.address()));
    client.hello("bob");
    ASSERT_TRUE(client.waitFor(net::MsgType::Welcome));
    client.createRoom("arena");
    ASSERT_TRUE(client.waitFor(net::MsgType::JoinedRoom));
    EXPECT_TRUE(daemon.waitForLine("'bob' version test region eu"));
    EXPECT_TRUE(daemon.waitForLine("room 'arena' created by 'bob'"));
    // Bob is the only member, so his leaving empties the room. The two lines are looked for
    // separately, and their order is not checked.
    client.link().disconnect();
    EXPECT_TRUE(daemon.waitForLine("room 'arena' removed"));
    EXPECT_TRUE(daemon.waitForLine("closed"));
}

TEST(Roomd, RefusesAnotherProtocolVersionWithItsReason) {
    RoomdProcess daemon;
    ASSERT_TRUE(daemon.waitReady());
    RawRoomClient client;
    ASSERT_TRUE(client.connect(daemon.address()));
    // The link itself connects; it is the hello, one version too high, that is turned down. The
    // daemon answers with a Refused message first and then closes with a matching reason, and both
    // are checked.
    client.hello("old", net::kProtocolVersion + 1);
    const auto refused = client.waitFor(net::MsgType::Refused);
    ASSERT_TRUE(refused);
    net::WireReader reader;
    ASSERT_TRUE(reader.parse(*refused));
    // The readable reason sits at index 2 of the message. Only a phrase of it is compared, so the
    // rest of the wording is free to change.
    EXPECT_NE(std::string(reader.root()[2].asStr().value_or("")).find("protocol version"),
              std::string::npos);
    EXPECT_EQ(client.waitClosed(), net::CloseReason::ProtocolMismatch);
}

TEST(Roomd, MetricsCountTrafficAndDropsWhileServingGoesOn) {
    // The 1024-byte limit is set low so that the 3000-byte message below exceeds it.
    RoomdProcess daemon({"--metrics", "127.0.0.1:0", "--max-message-bytes", "1024"});
    ASSERT_TRUE(daemon.waitReady());
    ASSERT_NE(daemon.metricsPort(), 0);
    RawRoomClient client;
    ASSERT_TRUE(client.connect(daemon.address()));
    client.hello("cy");
    ASSERT_TRUE(client.waitFor(net::MsgType::Welcome));

    // Garbage from a raw socket, a message that is not msgpack, one over the limit.
    ENetSocket raw = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = daemon.port();
    std::uint8_t junk[] = {0x0F, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ENetBuffer buffer{junk, sizeof junk};
    // This goes out on a bare socket that never connected through ENet, so it belongs to no client
    // and is expected under malformed_datagram, apart from the client's own bad messages.
    enet_socket_send(raw, &to, &buffer, 1);
    enet_socket_destroy(raw);
    // Three bytes are far below the limit, so this one can only be dropped for its content.
    client.sendBytes({0xC1, 0xC1, 0xC1});
    client.sendBytes(std::vector<std::uint8_t>(3000, 0x90));

    // Still served: a room can be made after all that.
    client.createRoom("after");
    // The same client that sent the two bad messages gets its room, so they did not cost it its
    // connection.
    ASSERT_TRUE(client.waitFor(net::MsgType::JoinedRoom));

    std::string page;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The page can lag behind the traffic, so it is scraped until the room and the oversized drop
    // both show. If they never do, the loop ends at the deadline and the checks below fail on the
    // last page read.
    while (std::chrono::steady_clock::now() < until) {
        page = scrape(daemon.metricsPort());
        if (metric(page, "korvo_roomd_rooms") == 1 &&
            metric(page, "korvo_roomd_dropped_total{reason=\"oversized\"}") == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(page.empty());
    EXPECT_NE(page.find("# TYPE korvo_roomd_messages_total counter"), std::string::npos);
    EXPECT_EQ(metric(page, "korvo_roomd_connections"), 1);
    EXPECT_EQ(metric(page, "korvo_roomd_rooms"), 1);
    EXPECT_EQ(metric(page, "korvo_roomd_players{where=\"room\"}"), 1);
    // Each bad input has to land under exactly one reason: the 3000-byte message, for example,
    // must not raise malformed to 2.
    EXPECT_EQ(metric(page, "korvo_roomd_dropped_total{reason=\"malformed_datagram\"}"), 1);
    EXPECT_EQ(metric(page, "korvo_roomd_dropped_total{reason=\"malformed\"}"), 1);
    EXPECT_EQ(metric(page, "korvo_roomd_dropped_total{reason=\"oversized\"}"), 1);
    // The client sent four messages: the hello, the two bad ones and createRoom. Traffic totals
    // are checked as lower bounds, not exact figures.
    EXPECT_GE(metric(page, "korvo_roomd_messages_total{direction=\"in\"}"), 3);
    EXPECT_GE(metric(page, "korvo_roomd_bytes_total{direction=\"out\"}"), 1);
    EXPECT_GE(metric(page, "korvo_roomd_relay_delay_seconds_count"), 2);
    EXPECT_GE(metric(page, "korvo_roomd_relay_delay_seconds{quantile=\"0.99\"}"), 0);
}

TEST(Roomd, BadFlagsExitWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case pairs the arguments with a piece of text the output must contain, so a daemon that
    // fails for some other reason does not pass.
    const Case cases[] = {
        {{"--listen", "nowhere"}, "not host:port"}, {{"--regions", ","}, "names no region"},
        {{"--metrics", "9105"}, "not host:port"},   {{"--send-rate", "-3"}, "send-rate"},
        {{"--no-such-flag"}, "no-such-flag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto [code, output] = RoomdProcess::runToExit(c.args);
        EXPECT_NE(code, 0);
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }

    RoomdProcess first;
    // The port is chosen by the system, so address() names a usable one only after the daemon
    // reports that it listens. The second daemon is then sent to a port that is already taken.
    ASSERT_TRUE(first.waitReady());
    const auto [code, output] = RoomdProcess::runToExit({"--listen", first.address()});
    EXPECT_EQ(code, 1);
    EXPECT_NE(output.find("cannot listen"), std::string::npos) << output;
}

}  // namespace
}  // namespace roomtest
