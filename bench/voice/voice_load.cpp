// korvo-voice-load: 8 players in one room's voice channel on korvo-roomd, one of them
// transmitting 50 frames of 80 bytes per second. Reports the frames heard, the delay and
// the daemon's CPU time per relayed frame (its idle cost taken off).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/net/enet/enet_client_link.h"
#include "platform/voice/voice_client.h"
#include "tests/room/roomd_process.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

class Ear : public voice::VoiceListener {
  public:
    void onFrame(const std::string&, std::span<const std::uint8_t> frame) override {
        // A frame opens with its 8-byte send time, so a shorter one has no delay to measure and
        // does not count as heard.
        if (frame.size() < 8) return;
        std::int64_t sent = 0;
        std::memcpy(&sent, frame.data(), sizeof sent);
        // Talker and listeners share one process and one steady clock, so the difference is a true
        // one-way delay. The division truncates: 1,234,567 ns is kept as 1234 us.
        delaysUs.push_back(
            static_cast<std::uint32_t>(std::max<std::int64_t>(0, nowNs() - sent) / 1000));
    }
    std::vector<std::uint32_t> delaysUs;
};

struct Player {
    Ear ear;
    // The client is constructed with ear, so it is declared after it and destroyed before it.
    std::unique_ptr<voice::VoiceClient> client;
};

// CPU seconds a process has run so far, in nanosecond resolution (the scheduler's own
// account; /proc/PID/stat counts only in clock ticks of 10 ms).
double cpuSeconds(pid_t pid) {
    double total = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "schedstat");
        // The first number in schedstat is the thread's time on the CPU in nanoseconds. It stays 0
        // if the thread ends before its file is read.
        double ns = 0;
        in >> ns;
        total += ns;
    }
    return total / 1e9;
}

// The daemon this program started: its only child.
pid_t childPid() {
    // The main thread's id equals the process id, so this lists the children that the main thread
    // started; the result is 0 if there are none.
    std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Takes a copy because nth_element reorders it. The rank rounds down: with 5 samples p = 0.5 picks
// index 2 and p = 0.99 picks index 3. Microseconds go in, milliseconds come out.
double percentile(std::vector<std::uint32_t> v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k] / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    int players = 8, rate = 50, bytes = 80;
    double seconds = 10;
    CLI::App app{"korvo-voice-load: one talking player in a room's voice channel on korvo-roomd"};
    app.add_option("--players", players, "players in the room")->capture_default_str();
    app.add_option("--rate", rate, "frames per second from the talking player")
        ->capture_default_str();
    app.add_option("--bytes", bytes, "bytes per frame (at least 8)")->capture_default_str();
    app.add_option("--seconds", seconds, "talking time")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    // Leaves room for the send time that Ear reads back.
    bytes = std::max(bytes, 8);

    if (!std::getenv("KORVO_BINARY_DIR")) {
        // Strips the file name and two directories, so build/bench/voice/program gives build. A
        // value already set in the environment wins.
        const auto self = std::filesystem::read_symlink("/proc/self/exe");
        setenv("KORVO_BINARY_DIR", self.parent_path().parent_path().parent_path().c_str(), 1);
    }
    roomtest::RoomdProcess roomd({"--quiet"});
    if (!roomd.waitReady()) {
        std::fprintf(stderr, "korvo-voice-load: korvo-roomd did not start\n");
        return 1;
    }
    const pid_t daemon = childPid();

    std::vector<std::unique_ptr<Player>> room;
    for (int i = 0; i < players; ++i) {
        auto p = std::make_unique<Player>();
        p->client = std::make_unique<voice::VoiceClient>(
            p->ear, std::make_unique<net::EnetClientLink>(
                        net::EnetClientOptions{net::kVoiceService, 5000, 10000}));
        p->client->connect(roomd.address(), {"player-" + std::to_string(i), ""});
        p->client->enterRoom("arena", true);
        room.push_back(std::move(p));
    }
    auto serviceAll = [&] {
        for (auto& p : room) p->client->service();
    };
    // Runs the callback before servicing the clients in each pass. The 200 us sleep keeps the loop
    // from spinning, but limits how promptly frames are sent and picked up.
    auto runFor = [&](std::chrono::duration<double> span, auto&& each) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until) {
            each();
            serviceAll();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    // Waits until every client sees the whole room, for five seconds at most. After that the run
    // goes on, and absent players show up as undelivered frames.
    const auto joinUntil = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < joinUntil && !std::all_of(room.begin(), room.end(), [&](auto& p) {
               return p->client->members().size() == room.size();
           }))
        serviceAll();
    auto& talker = *room.front()->client;
    talker.setTransmit(true);
    runFor(std::chrono::milliseconds(500), [] {});

    // The daemon's cost of being idle with these players connected, per second.
    const double idleStart = cpuSeconds(daemon);
    // Clients are serviced here just as they are during the talk, so the later subtraction removes
    // the same background work.
    runFor(std::chrono::seconds(2), [] {});
    const double idlePerSecond = (cpuSeconds(daemon) - idleStart) / 2.0;

    std::vector<std::uint8_t> frame(static_cast<std::size_t>(bytes), 0x55);
    std::uint64_t sent = 0;
    const std::int64_t periodNs = 1'000'000'000 / rate;
    std::int64_t next = nowNs();
    const double busyStart = cpuSeconds(daemon);
    const auto started = Clock::now();
    runFor(std::chrono::duration<double>(seconds), [&] {
        // Advancing next by a fixed period keeps the average rate when a pass is late: at 50
        // frames/s the period is 20 ms, so a pass 45 ms late sends three frames. Each carries its
        // actual send time, so lateness here does not count as delay.
        while (nowNs() >= next) {
            const std::int64_t t = nowNs();
            std::memcpy(frame.data(), &t, sizeof t);
            talker.sendFrame(frame);
            ++sent;
            next += periodNs;
        }
    });
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const double busy = cpuSeconds(daemon) - busyStart;
    // Lets frames still on their way arrive before counting. The CPU reading comes first, so it
    // covers the same span as elapsed.
    runFor(std::chrono::milliseconds(300), [] {});

    std::vector<std::uint32_t> delays;
    // Starts at 1 because the talker, player 0, is not an expected listener.
    for (std::size_t i = 1; i < room.size(); ++i)
        delays.insert(delays.end(), room[i]->ear.delaysUs.begin(), room[i]->ear.delaysUs.end());
    const std::uint64_t expected = sent * static_cast<std::uint64_t>(players - 1);
    // With 0.05 s busy, 0.001 s/s idle, 10 s and 500 frames, this gives 0.04 s / 500 = 80 us.
    // Noise can push the difference below zero, hence the clamp.
    const double relayCostUs =
        sent ? std::max(0.0, busy - idlePerSecond * elapsed) / static_cast<double>(sent) * 1e6 : 0;
    std::printf("%d players, 1 talking: %llu frames of %d bytes at %d/s for %.1f s\n", players,
                static_cast<unsigned long long>(sent), bytes, rate, elapsed);
    std::printf(
        "heard %zu of %llu frame deliveries (%.2f%%), delay p50 %.2f ms, p99 %.2f ms\n",
        delays.size(), static_cast<unsigned long long>(expected),
        expected ? 100.0 * static_cast<double>(delays.size()) / static_cast<double>(expected) : 0.0,
        percentile(delays, 0.5), percentile(delays, 0.99));
    // With a single player there are no deliveries, so the divisor is held at 1.
    std::printf(
        "korvo-roomd CPU: %.1f ms while talking, %.1f ms/s idle; relay cost %.1f us per frame "
        "(%.1f us per delivery)\n",
        busy * 1e3, idlePerSecond * 1e3, relayCostUs, relayCostUs / std::max(1, players - 1));
    roomd.stop(SIGTERM);
    return 0;
}
