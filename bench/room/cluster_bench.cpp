// korvo-cluster-bench: two korvo-roomd nodes on one throwaway Redis. Measures how fresh a
// node's room list is (a room created on B until a lobby client of A lists it) and what a
// join redirect adds (joining B's room through A against joining it on B directly).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "bench/room/load_server_process.h"
#include "platform/net/client.h"
#include "platform/net/enet/enet_client_link.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::filesystem::path selfDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Player {
    std::unique_ptr<net::Client> client;
    Player(const std::string& name, const std::string& address) {
        net::ClientSettings s;
        s.nickname = s.userId = name;
        s.serverAddress = address;
        s.serializationRate = 0;
        client = std::make_unique<net::Client>(
            s, [] { return std::make_unique<net::EnetClientLink>(); });
    }
};

// Services the players until `done`; false after `limit`.
bool until(std::vector<Player*> players, const std::function<bool()>& done,
           Clock::duration limit = 5s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        for (auto* p : players) p->client->service();
        if (done()) return true;
        std::this_thread::sleep_for(200us);
    }
    return false;
}

void summary(const char* what, std::vector<double> v) {
    if (v.empty()) return std::printf("%s: no samples\n", what), void();
    std::sort(v.begin(), v.end());
    std::printf("%s: median %.1f ms, min %.1f, max %.1f (%zu samples)\n", what, v[v.size() / 2],
                v.front(), v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"korvo-cluster-bench: a cluster's list freshness and join redirect cost"};
    int rounds = 10;
    int ttlMs = 3000;
    std::string roomd = (selfDir() / "../../servers/room/korvo-roomd").string();
    std::string redis = "/usr/bin/redis-server";
    app.add_option("--rounds", rounds, "Rooms measured")->check(CLI::Range(1, 1000));
    app.add_option("--ttl-ms", ttlMs, "The nodes' --cluster-ttl-ms")->check(CLI::Range(300, 60000));
    app.add_option("--roomd", roomd, "Path of korvo-roomd");
    app.add_option("--redis-server", redis, "Path of redis-server");
    CLI11_PARSE(app, argc, argv);

    const auto redisPort =
        std::to_string(load::pickFreeUdpPort());  // free for TCP too, most likely
    load::ServerProcess store(
        redis, {"--port", redisPort, "--bind", "127.0.0.1", "--save", "", "--appendonly", "no"},
        "/tmp/korvo-cluster-bench-redis.log");
    if (!store.start()) return std::fprintf(stderr, "cannot start %s\n", redis.c_str()), 1;
    std::this_thread::sleep_for(300ms);
    std::vector<std::unique_ptr<load::ServerProcess>> nodes;
    std::vector<std::string> address;
    for (int k = 0; k < 2; ++k) {
        address.push_back("127.0.0.1:" + std::to_string(load::pickFreeUdpPort()));
        nodes.push_back(std::make_unique<load::ServerProcess>(
            roomd,
            std::vector<std::string>{"--listen", address.back(), "--quiet", "--cluster",
                                     "redis://127.0.0.1:" + redisPort, "--advertise",
                                     address.back(), "--cluster-ttl-ms", std::to_string(ttlMs)},
            "/tmp/korvo-cluster-bench-node" + std::to_string(k) + ".log"));
        if (!nodes.back()->start())
            return std::fprintf(stderr, "cannot start %s\n", roomd.c_str()), 1;
    }
    std::this_thread::sleep_for(500ms);
    std::printf("cluster-bench: 2 nodes, --cluster-ttl-ms %d (a refresh every %d ms), %d rounds\n",
                ttlMs, ttlMs / 3, rounds);

    Player watcher("watcher", address[0]);
    if (!watcher.client->connect() ||
        !until({&watcher}, [&] { return watcher.client->isConnectedAndReady(); }) ||
        !watcher.client->joinLobby() ||
        !until({&watcher}, [&] { return watcher.client->inLobby(); }))
        return std::fprintf(stderr, "the watcher did not reach node A's lobby\n"), 1;

    std::vector<double> freshness, direct, redirected;
    std::mt19937 random(1);
    std::uniform_int_distribution<int> phase(0, ttlMs);
    for (int round = 0; round < rounds; ++round) {
        const std::string room = "bench-" + std::to_string(round);
        Player owner("owner" + std::to_string(round), address[1]);
        if (!owner.client->connect() ||
            !until({&owner, &watcher}, [&] { return owner.client->isConnectedAndReady(); }))
            return std::fprintf(stderr, "owner did not connect\n"), 1;
        owner.client->createRoom(room, net::RoomOptions{});
        if (!until({&owner, &watcher}, [&] { return owner.client->inRoom(); }))
            return std::fprintf(stderr, "owner did not create %s\n", room.c_str()), 1;
        const auto created = Clock::now();
        if (!until(
                {&owner, &watcher}, [&] { return watcher.client->roomList().count(room) == 1; },
                std::chrono::milliseconds(3 * ttlMs)))
            return std::fprintf(stderr, "node A never listed %s\n", room.c_str()), 1;
        freshness.push_back(ms(Clock::now() - created));

        // Connected first on both ends, so that only the join itself is timed.
        for (const bool viaA : {false, true}) {
            Player joiner(std::string(viaA ? "via" : "direct") + std::to_string(round),
                          address[viaA ? 0 : 1]);
            if (!joiner.client->connect() || !until({&joiner, &owner, &watcher}, [&] {
                    return joiner.client->isConnectedAndReady();
                }))
                return std::fprintf(stderr, "joiner did not connect\n"), 1;
            const auto asked = Clock::now();
            joiner.client->joinRoom(room);
            if (!until({&joiner, &owner, &watcher}, [&] { return joiner.client->inRoom(); }))
                return std::fprintf(stderr, "join of %s failed\n", room.c_str()), 1;
            (viaA ? redirected : direct).push_back(ms(Clock::now() - asked));
        }
        // New rooms go to the least-loaded node: B must read its own load back at zero
        // (its next snapshot and refresh) before the next round creates there again.
        // A random extra wait spreads the next creation over the refresh cycle, so that
        // the freshness samples are not all taken at one phase of it.
        owner.client.reset();
        until(
            {&watcher}, [] { return false; },
            std::chrono::milliseconds(ttlMs * 2 / 3 + 300 + phase(random)));
    }
    summary("list freshness (created on B until listed on A)", freshness);
    summary("join on the room's node", direct);
    summary("join through another node (redirect, reconnect, hello, join)", redirected);
    for (auto& node : nodes) node->stop();
    store.stop();
    return 0;
}
