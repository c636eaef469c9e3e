// Soak: korvo-roomd's memory while one hostile connection fills room after room with the
// largest cached events it may send and leaves each room standing (an empty room keeps its
// cache until its time to live). The daemon's resident memory must stay near its cache
// bound. Run by hand: ctest -L soak -R cache_memory (prints the figures).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/net/message_codec.h"
#include "platform/net/wire.h"
#include "tests/room/raw_room_client.h"
#include "tests/room/roomd_process.h"

namespace roomtest {
namespace {

using namespace std::chrono_literals;

// Resident memory of a process in MiB, from /proc.
double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

TEST(RoomdCacheMemory, StaysNearTheCacheBoundUnderAHostileLoad) {
    constexpr std::size_t kTotal = 128 << 20;
    // No relay rate: the cache bounds alone hold the attacker here.
    RoomdProcess daemon({"--max-cache-bytes-total", std::to_string(kTotal),
                         "--max-relay-bytes-per-second", "0", "--quiet"});
    ASSERT_TRUE(daemon.waitReady());
    const double before = residentMiB(daemon.pid());

    RawRoomClient hostile;
    ASSERT_TRUE(hostile.connect(daemon.address()));
    hostile.hello("hostile");
    ASSERT_TRUE(hostile.waitFor(net::MsgType::Welcome));
    const auto payload = net::encodeValue(net::NetValue(net::NetValue::Bytes(60000, 7)));
    net::msg::RaiseEvent cached;
    cached.code = 1;
    cached.payload = payload;
    cached.caching = net::EventCaching::AddToRoomCacheGlobal;  // outlives its sender
    const net::NetTable options{{"emptyRoomTtlMs", 300000}};
    // 60 rooms of 4 MiB each would be 240 MiB: the bound over all rooms has to hold.
    int rooms = 0, events = 0;
    for (; rooms < 60; ++rooms) {
        net::msg::CreateRoom create;
        const std::string name = "junk-" + std::to_string(rooms);
        create.name = name;
        create.options.refer(options);
        hostile.send(create);
        ASSERT_TRUE(hostile.waitFor(net::MsgType::JoinedRoom, 5s));
        // More than this room takes (4 MiB); a ping now and then paces the sender.
        for (int k = 0; k < 200; ++k) {
            hostile.send(cached);
            ++events;
            if (k % 8 == 7) {
                hostile.send(net::msg::Ping{.clientTime = 1});
                ASSERT_TRUE(hostile.waitFor(net::MsgType::Pong, 10s));
            }
        }
        hostile.send(net::msg::LeaveRoom{.becomeInactive = false});
        ASSERT_TRUE(hostile.waitFor(net::MsgType::LeftRoom, 5s));
    }
    const double after = residentMiB(daemon.pid());
    std::printf(
        "%d rooms, %d cached events of 60 kB sent; resident memory %.1f MiB before, "
        "%.1f MiB after (cache bound %zu MiB)\n",
        rooms, events, before, after, kTotal >> 20);
    EXPECT_LT(after, before + (kTotal >> 20) * 1.25 + 16);
}

}  // namespace
}  // namespace roomtest
