// The simulated clients: a few threads, each with one ENet host carrying a share of the
// clients as peers, connecting, joining, streaming timestamped updates and timing what
// arrives from their room mates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/room/load_protocol.h"
#include "platform/net/enet/latency_histogram.h"

namespace load {

struct LoadPlan {
    int clients = 1000;
    int roomSize = 8;
    double rate = 20;       // updates per second per client
    int payloadBytes = 64;  // of each update, timestamp included
    int threads = 4;
    bool batches = true;  // open the channel that tells korvo-roomd to batch (enet_wire.h)
};

enum class Phase : int { Joining = 0, Streaming = 1, Draining = 2, Done = 3 };

struct LoadTally {
    std::uint64_t sent = 0;
    std::uint64_t expected = 0;  // deliveries the sent updates owe: one per room mate
    std::uint64_t received = 0;
    std::uint64_t stale = 0;  // arrived from before the window (not counted as received)
    net::LatencyHistogram delay;
};

// The clients stay connected and joined across several streaming windows (the main one,
// then the overload steps at higher rates); each window has its own tally.
class LoadClients {
  public:
    static constexpr int kMaxWindows = 16;

    LoadClients(LoadPlan plan, std::string address,
                std::function<std::unique_ptr<LoadProtocol>()> makeProtocol);
    ~LoadClients();
    void start();
    int joined() const { return joined_.load(); }
    int connected() const { return connected_.load(); }
    // Starts the next streaming window at `rate` updates per second per client; its index.
    int startWindow(double rate);
    void setPhase(Phase phase);
    // What window `window` delivered so far, added up over the threads.
    LoadTally tally(int window);
    // Joins the threads (after Done).
    void finish();

  private:
    struct Thread {
        std::mutex mutex;  // held by the thread while it works, by tally() while it reads
        std::array<LoadTally, kMaxWindows> windows;
    };
    void run(int thread);

    LoadPlan plan_;
    std::string address_;
    std::function<std::unique_ptr<LoadProtocol>()> makeProtocol_;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<Thread>> state_;
    std::atomic<int> joined_{0};
    std::atomic<int> connected_{0};
    std::atomic<int> phase_{0};
    std::atomic<int> window_{-1};
    std::atomic<double> rate_{20};
    std::atomic<std::uint64_t> streamStartMicros_{0};
};

std::uint64_t nowMicros();

}  // namespace load
