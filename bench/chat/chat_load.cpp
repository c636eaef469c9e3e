// korvo-chat-load: one chat channel on korvo-roomd with many subscribers and some
// publishers at a steady rate, over ENet on loopback. Reports whether every message
// reached every subscriber and the delay from publish to arrival.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/chat/chat_client.h"
#include "platform/net/enet/enet_client_link.h"
#include "tests/room/roomd_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kChannel = "load";

// Publishing and receiving happen in this one process, so both ends read the same steady clock and
// a send time carried in the message text can be subtracted directly on arrival.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Counts live messages and their delays; history and other callbacks are ignored.
class LoadListener : public chat::ChatListener {
  public:
    // Every debug message is counted, but only the first three are printed, so a flood of refusals
    // does not bury the report.
    void debugReturn(chat::DebugLevel, const std::string& m) override {
        if (refusals++ < 3) std::fprintf(stderr, "refused: %s\n", m.c_str());
    }
    void onDisconnected() override { disconnected = true; }
    void onConnected() override {}
    void onChatStateChange(chat::ChatState) override {}
    // The text is a sequence number, a bar and the send time in nanoseconds. "7|5000000" read at
    // 8500000 gives 3500000 ns, stored as 3500 us. A text without a bar is skipped and does not
    // count as a delivery.
    void onGetMessages(const std::string&, const std::vector<std::string>&,
                       const std::vector<chat::ChatValue>& messages) override {
        const std::int64_t now = nowNs();
        for (const auto& m : messages) {
            const auto bar = m.data.find('|');
            if (bar == std::string::npos) continue;
            const std::int64_t sent = std::strtoll(m.data.c_str() + bar + 1, nullptr, 10);
            // Clamping at 0 comes before the cast, since a negative difference would wrap to a
            // huge unsigned delay.
            delaysUs.push_back(
                static_cast<std::uint32_t>(std::max<std::int64_t>(0, now - sent) / 1000));
        }
    }
    void onPrivateMessage(const std::string&, const chat::ChatValue&, const std::string&) override {
    }
    void onSubscribed(const std::vector<std::string>&, const std::vector<bool>& r) override {
        subscribed = !r.empty() && r[0];
    }
    void onUnsubscribed(const std::vector<std::string>&) override {}
    void onStatusUpdate(const std::string&, int, bool, const chat::ChatValue&) override {}
    void onUserSubscribed(const std::string&, const std::string&) override {}
    void onUserUnsubscribed(const std::string&, const std::string&) override {}

    // There is no lock here: main reads these fields only after it has joined the workers.
    std::vector<std::uint32_t> delaysUs;
    bool subscribed = false;
    bool disconnected = false;
    int refusals = 0;
};

// The client is built with a reference to `listener`, so the listener is declared first and
// destroyed last. A Member must also stay at one address, which is why they are held by pointer.
struct Member {
    LoadListener listener;
    std::unique_ptr<chat::ChatClient> client;
    bool publisher = false;
    std::string name;
    std::int64_t nextSendNs = 0;
    std::uint64_t sent = 0;
};

// Takes microseconds and returns milliseconds, or 0 for no values. The index is rounded down: 1000
// values at p 0.99 give 0.99 * 999 = 989.01, so element 989 of the sorted order. nth_element puts
// just that element in place and reorders the caller's vector.
double percentile(std::vector<std::uint32_t>& v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k] / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    int subscribers = 500, publishers = 50, threads = 4, napUs = 500;
    double rate = 2.0, seconds = 10.0;
    std::string server;
    CLI::App app{"korvo-chat-load: one busy chat channel on korvo-roomd"};
    app.add_option("--subscribers", subscribers, "clients in the channel")->capture_default_str();
    app.add_option("--publishers", publishers, "of them, how many publish")->capture_default_str();
    app.add_option("--rate", rate, "messages per second per publisher")->capture_default_str();
    app.add_option("--seconds", seconds, "publishing time")->capture_default_str();
    app.add_option("--threads", threads, "client threads")->capture_default_str();
    app.add_option("--nap-us", napUs,
                   "sleep between turns over the clients, so the load program leaves the daemon "
                   "its CPU (0: yield only)")
        ->capture_default_str();
    app.add_option("--server", server, "host:port of a running korvo-roomd (default: start one)");
    CLI11_PARSE(app, argc, argv);
    // Publishers are the first members of the list, so there cannot be more of them than
    // subscribers.
    publishers = std::min(publishers, subscribers);

    std::unique_ptr<roomtest::RoomdProcess> roomd;
    if (server.empty()) {
        if (!std::getenv("KORVO_BINARY_DIR")) {
            // Three parents up from the executable is the build root: /b/bench/chat/prog gives /b.
            // A value already in the environment wins, and it is set before the daemon object is
            // created.
            const auto self = std::filesystem::read_symlink("/proc/self/exe");
            setenv("KORVO_BINARY_DIR", self.parent_path().parent_path().parent_path().c_str(), 1);
        }
        roomd = std::make_unique<roomtest::RoomdProcess>(
            std::vector<std::string>{"--quiet", "--chat-history", "0"});
        if (!roomd->waitReady()) {
            std::fprintf(stderr, "korvo-chat-load: korvo-roomd did not start (%s)\n",
                         roomtest::RoomdProcess::binary().c_str());
            return 1;
        }
        server = roomd->address();
    }

    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < subscribers; ++i) {
        auto m = std::make_unique<Member>();
        m->client = std::make_unique<chat::ChatClient>(
            m->listener, std::make_unique<net::EnetClientLink>(
                             net::EnetClientOptions{net::kChatService, 5000, 10000}));
        m->publisher = i < publishers;
        m->name = "load-" + std::to_string(i);
        members.push_back(std::move(m));
    }

    // Each thread owns a slice of the clients and services only those.
    std::vector<std::vector<std::uint32_t>> passes(static_cast<std::size_t>(threads));
    // Only main moves the phase forward; the workers poll it and act on what they see.
    std::atomic<int> phase{0};  // 0 connect, 1 publish, 2 drain, 3 stop
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false};
    // At the default rate of 2 messages per second this is 500,000,000 ns.
    const std::int64_t periodNs = static_cast<std::int64_t>(1e9 / rate);
    auto worker = [&](int t) {
        std::vector<Member*> mine;
        // Clients are dealt out in turn: with 4 threads, thread 1 gets members 1, 5, 9 and so on.
        // This also spreads the publishers, which sit at the front of the list: 50 of them split
        // 13, 13, 12, 12.
        for (int i = t; i < subscribers; i += threads)
            mine.push_back(members[static_cast<std::size_t>(i)].get());
        for (auto* m : mine) {
            // A failure only raises the flag. The worker carries on until main notices it and sets
            // phase 3.
            if (!m->client->connect(server, "korvo", "1.0", {m->name, ""})) failed = true;
        }
        std::vector<bool> asked(mine.size(), false), counted(mine.size(), false);
        // Seeding with the thread number gives each thread its own start offsets, and the same
        // ones on the next run.
        std::mt19937 rng(static_cast<unsigned>(t));
        const auto connectDeadline = Clock::now() + std::chrono::seconds(30);
        bool scheduled = false;
        while (phase.load() < 3) {
            // Read once per turn, so one turn treats all its clients under the same phase even if
            // main changes it midway.
            const int p = phase.load();
            const auto passStart = Clock::now();
            if (p == 1 && !scheduled) {
                // Publishers start at random points of their first period, not all at once.
                for (auto* m : mine)
                    m->nextSendNs =
                        nowNs() + std::uniform_int_distribution<std::int64_t>(0, periodNs)(rng);
                scheduled = true;
            }
            for (std::size_t i = 0; i < mine.size(); ++i) {
                Member& m = *mine[i];
                m.client->service();
                if (!asked[i] && m.client->canChat()) {
                    m.client->subscribe({kChannel}, 0);
                    asked[i] = true;
                }
                // `counted` keeps a client from raising `ready` twice; main waits for that number
                // to equal the subscribers.
                if (!counted[i] && m.listener.subscribed) {
                    counted[i] = true;
                    ++ready;
                }
                // A client sends at most one message per turn, so a publisher that has fallen
                // behind catches up over several turns instead of in one burst.
                if (p == 1 && scheduled && m.publisher && nowNs() >= m.nextSendNs) {
                    m.client->publishMessage(kChannel,
                                             chat::ChatValue::text(std::to_string(m.sent) + "|" +
                                                                   std::to_string(nowNs())));
                    ++m.sent;
                    // The next send is counted from when this one was due, not from when it went
                    // out, so late turns do not lower the rate. Due at 100 ms but sent at 103 ms,
                    // with a 500 ms period, the next is still due at 600 ms.
                    m.nextSendNs += periodNs;
                }
            }
            // Only the connect wait is bounded. Without this, one client that never subscribes
            // would keep main waiting forever.
            if (p == 0 && Clock::now() > connectDeadline) failed = true;
            if (p == 1) {
                const auto us =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - passStart)
                        .count();
                // Each thread appends only to its own vector, and the outer vector was sized
                // before the threads started, so no lock is needed. The nap that follows is not
                // part of the measured turn.
                passes[static_cast<std::size_t>(t)].push_back(static_cast<std::uint32_t>(us));
            }
            if (napUs > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(napUs));
            else
                std::this_thread::yield();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker, t);

    while (ready.load() < subscribers && !failed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (failed.load()) {
        std::fprintf(stderr, "korvo-chat-load: only %d of %d clients subscribed\n", ready.load(),
                     subscribers);
        phase = 3;
        // The threads must be joined before returning: destroying a joinable std::thread ends the
        // program through std::terminate.
        for (auto& th : pool) th.join();
        return 1;
    }
    // The joins told every earlier subscriber about every later one; let that burst drain
    // so the figures below are the channel's steady state.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("%d subscribers in channel '%s' on %s; %d publishers at %.1f msg/s for %.0f s\n",
                subscribers, kChannel, server.c_str(), publishers, rate, seconds);
    phase = 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Workers stop publishing but keep servicing their clients, so messages still on the way can
    // be counted.
    phase = 2;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the last messages arrive
    phase = 3;
    for (auto& th : pool) th.join();

    std::uint64_t sent = 0, delivered = 0, disconnected = 0;
    std::vector<std::uint32_t> all;
    for (auto& m : members) {
        sent += m->sent;
        delivered += m->listener.delaysUs.size();
        disconnected += m->listener.disconnected;
        all.insert(all.end(), m->listener.delaysUs.begin(), m->listener.delaysUs.end());
    }
    // How long one turn over a thread's clients took: the load program's own share of
    // the delay (a receiver reads a message at most one turn after it arrives).
    std::vector<std::uint32_t> turns;
    for (auto& v : passes) turns.insert(turns.end(), v.begin(), v.end());
    std::printf("client turn over %d clients per thread: p50 %.2f ms, p99 %.2f ms\n",
                subscribers / threads, percentile(turns, 0.5), percentile(turns, 0.99));
    // A publisher is a subscriber too and is expected to get its own messages. With the defaults,
    // 50 publishers at 2 per second for 10 s make about 1000 messages, so about 500,000
    // deliveries.
    const std::uint64_t expected = sent * static_cast<std::uint64_t>(subscribers);
    std::printf(
        "published %llu, deliveries %llu of %llu expected (%s), disconnected clients %llu\n",
        static_cast<unsigned long long>(sent), static_cast<unsigned long long>(delivered),
        static_cast<unsigned long long>(expected),
        delivered == expected ? "all delivered" : "MISSING",
        static_cast<unsigned long long>(disconnected));
    const double p50 = percentile(all, 0.50), p99 = percentile(all, 0.99),
                 p999 = percentile(all, 0.999);
    // max_element returns the end iterator for an empty range, which must not be read.
    const double worst = all.empty() ? 0 : *std::max_element(all.begin(), all.end()) / 1000.0;
    std::printf(
        "delay publish -> arrival: p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.2f ms (%s 20 ms "
        "at p99)\n",
        p50, p99, p999, worst, p99 < 20.0 ? "under" : "OVER");
    // A daemon given with --server was not started here and is left running.
    if (roomd) roomd->stop(SIGTERM);
    // Exit status 0 means every delivery arrived and p99 was under 20 ms, and 2 means one of these
    // did not hold. Status 1 is returned earlier, when the daemon did not start or the clients did
    // not all subscribe.
    return delivered == expected && p99 < 20.0 ? 0 : 2;
}
