// korvo-room-load: drives the bare ENet relay and korvo-roomd with the same load in one
// run (clients in rooms, each streaming timestamped updates on 127.0.0.1) and reports
// delivered fraction, relay delay, server CPU and memory per client for each.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/room/load_clients.h"
#include "bench/room/load_server_process.h"

namespace {

using namespace std::chrono_literals;

// What one streaming window of one server showed.
struct Window {
    double rate = 0;  // updates per second per client
    load::LoadTally tally;
    // Measured length of the streaming, not the length asked for; the rates below divide by it.
    double seconds = 0;
    load::ThreadTimes loop;  // the server's main thread over the window
    double cpuSeconds = 0;   // every thread of the server
    // A window that expected nothing reads as 0, not as complete.
    double delivered() const {
        return tally.expected ? double(tally.received) / double(tally.expected) : 0;
    }
    double deliveriesPerSecond() const {
        return seconds > 0 ? double(tally.received) / seconds : 0;
    }
    // CPU seconds per second of streaming: 12 CPU seconds over a 10 s window are 1.2 cores.
    double cores() const { return seconds > 0 ? cpuSeconds / seconds : 0; }
    // Deliveries per CPU second, which equals deliveries per second divided by cores: 1,400,000
    // deliveries for 7 CPU seconds give 200,000.
    double perCore() const { return cpuSeconds > 0 ? double(tally.received) / cpuSeconds : 0; }
    double asleep() const { return seconds > 0 ? loop.asleepSeconds(seconds) / seconds : 0; }
    double waiting() const { return seconds > 0 ? loop.waitSeconds / seconds : 0; }
};

// The result of one server's run. Until runOne() reaches its end ok stays false, and failure then
// says why; the other figures mean something only when ok is set.
struct Figures {
    std::string name;
    bool ok = false;
    std::string failure;
    Window main;
    std::vector<Window> overload;  // the steps at higher rates, in order
    double baselineRss = 0, loadedRss = 0;
    double rssAfterSeconds = 0;  // how long it had streamed when the memory was read
    int clients = 0;
    // Growth over the idle server, shared out: from 20 MiB to 30 MiB with 1000 clients is
    // 10,485,760 / 1000, about 10.2 KiB each.
    double bytesPerClient() const { return clients ? (loadedRss - baselineRss) / clients : 0; }
    // The first overload step that did not deliver everything; the last step when all did.
    const Window* saturated() const {
        // The result points into overload, so it holds only while this Figures lives and its list
        // is unchanged. It is null when no step ran.
        for (const auto& w : overload)
            if (w.delivered() < kSaturated) return &w;
        return overload.empty() ? nullptr : &overload.back();
    }
    // Used both here and to end the ramp in runOne(), so the step that stops the ramp is the one
    // saturated() finds.
    static constexpr double kSaturated = 0.99;
};

// Other work on the machine shows in every figure; the load average says how much.
std::string loadAverage() {
    // If the file cannot be read, both strings stay empty and the line is printed without numbers.
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

// The default program paths start from the binary's own directory, so they work from whatever
// directory the program is run in. An unreadable link throws.
std::filesystem::path selfDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Main fills one of these from the options and gives the daemon a changed copy, whose overload
// rates depend on how the relay did.
struct RunSettings {
    double seconds = 10;
    double memoryAfter = 10;  // seconds of streaming before the memory is read
    int serverCpu = -1;
    std::vector<double> overloadRates;  // empty: no overload steps
    double overloadSeconds = 5;
    bool stopAtSaturation = true;  // the relay's ramp ends where it first falls short
};

// Streams one window at `rate`; `duringWindow` runs once `memoryAfter` seconds have passed.
Window streamWindow(load::LoadClients& clients, load::ServerProcess& server, double rate,
                    double seconds, double memoryAfter, const std::function<void()>& duringWindow) {
    Window w;
    w.rate = rate;
    // The server's counters run from its start, so each is read before and after the window and
    // the difference is kept.
    const auto loopBefore = server.mainThreadTimes();
    const double cpuBefore = server.cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    const int index = clients.startWindow(rate);
    // Capped at the window's length: with --memory-after 10 and --seconds 5 the memory is read at
    // 5 s.
    const auto memoryAt = started + std::chrono::duration<double>(std::min(memoryAfter, seconds));
    const auto endAt = started + std::chrono::duration<double>(seconds);
    bool memoryRead = false;
    while (std::chrono::steady_clock::now() < endAt) {
        std::this_thread::sleep_for(20ms);
        // The check follows the sleep, so when memoryAt equals endAt the pass that sleeps past the
        // end still takes the reading. An empty duringWindow means no reading, as in the overload
        // steps.
        if (!memoryRead && std::chrono::steady_clock::now() >= memoryAt && duringWindow) {
            duringWindow();
            memoryRead = true;
        }
    }
    // Ends the sending while the client threads go on receiving.
    clients.setPhase(load::Phase::Draining);
    const auto ended = std::chrono::steady_clock::now();
    // CPU and time are taken before the grace period below; its idle half second would otherwise
    // lower the cores and deliveries per second.
    w.cpuSeconds = server.cpuSeconds() - cpuBefore;
    w.loop = server.mainThreadTimes() - loopBefore;
    w.seconds = std::chrono::duration<double>(ended - started).count();
    std::this_thread::sleep_for(500ms);  // late deliveries still count
    // The client threads stay on this window until the next startWindow(), so what arrived during
    // the pause is included.
    w.tally = clients.tally(index);
    return w;
}

// Starts the server on a port of its own, notes its idle memory, waits for all clients to join,
// then streams the main window and the overload steps over the same connections. Each early return
// leaves ok false with the reason in failure. The clients are declared after the server, so they
// are also destroyed before it.
Figures runOne(const std::string& name, const std::string& program,
               std::vector<std::string> extraArgs, const load::LoadPlan& plan,
               const RunSettings& settings,
               const std::function<std::unique_ptr<load::LoadProtocol>()>& makeProtocol) {
    Figures figures;
    figures.name = name;
    figures.clients = plan.clients;
    const auto port = load::pickFreeUdpPort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> args{"--listen", address};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The process id keeps two load programs running at once from writing to the same log.
    const std::string log =
        "/tmp/korvo-room-load-" + name + "-" + std::to_string(getpid()) + ".log";
    load::ServerProcess server(program, args, log);
    if (!server.start(settings.serverCpu)) {
        figures.failure = "cannot start " + program;
        return figures;
    }
    std::this_thread::sleep_for(300ms);
    // Catches a program that started but soon gave up, as the bare relay does when it cannot
    // listen on its address.
    if (!server.running()) {
        figures.failure = program + " exited at start (see " + log + ")";
        return figures;
    }
    // Must be read before any client connects, since bytesPerClient() charges everything above it
    // to the clients.
    figures.baselineRss = double(server.residentBytes());

    load::LoadClients clients(plan, address, makeProtocol);
    clients.start();
    const auto joinDeadline = std::chrono::steady_clock::now() + 30s;
    while (clients.joined() < plan.clients && std::chrono::steady_clock::now() < joinDeadline) {
        std::this_thread::sleep_for(20ms);
    }
    // Partial loads are not measured, as the figures would not be comparable. The two counts tell
    // clients that never connected from those that connected but did not get into a room.
    if (clients.joined() < plan.clients) {
        figures.failure = "only " + std::to_string(clients.joined()) + " of " +
                          std::to_string(plan.clients) + " clients joined (" +
                          std::to_string(clients.connected()) + " connected)";
        // Done has to come before finish(), which would otherwise wait forever for threads still
        // in their loop.
        clients.setPhase(load::Phase::Done);
        clients.finish();
        server.stop();
        return figures;
    }
    std::this_thread::sleep_for(500ms);  // let the join traffic settle

    // Memory is read once the streams have run a while: buffers and queues grow with
    // traffic, not with the handshake.
    const auto started = std::chrono::steady_clock::now();
    // The callback runs on this thread inside streamWindow(), so writing to figures needs no lock.
    figures.main =
        streamWindow(clients, server, plan.rate, settings.seconds, settings.memoryAfter, [&] {
            figures.loadedRss = double(server.residentBytes());
            figures.rssAfterSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        });
    for (const double rate : settings.overloadRates) {
        figures.overload.push_back(
            streamWindow(clients, server, rate, settings.overloadSeconds, 0, {}));
        // The step is already in the list when the ramp stops, so the one that fell short is kept
        // and reported.
        if (settings.stopAtSaturation && figures.overload.back().delivered() < Figures::kSaturated)
            break;
    }
    clients.setPhase(load::Phase::Done);
    clients.finish();
    server.stop();
    figures.ok = true;
    return figures;
}

// The histogram gives microseconds, hence the division by 1000 for the printed milliseconds. The
// second line leaves the name column blank to stay aligned.
void printWindow(const std::string& name, const Window& w) {
    std::printf(
        "%-12s sent %llu updates, delivered %llu of %llu (%.3f %%), %.0f deliveries/s on %.2f "
        "cores = %.0f per core\n",
        name.c_str(), (unsigned long long)w.tally.sent, (unsigned long long)w.tally.received,
        (unsigned long long)w.tally.expected, 100.0 * w.delivered(), w.deliveriesPerSecond(),
        w.cores(), w.perCore());
    std::printf(
        "%-12s relay delay p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms; loop asleep %.1f %% of the "
        "time (%.1f %% waiting for a CPU)\n",
        "", w.tally.delay.quantileMicros(0.5) / 1000.0, w.tally.delay.quantileMicros(0.99) / 1000.0,
        w.tally.delay.quantileMicros(0.999) / 1000.0, 100.0 * w.asleep(), 100.0 * w.waiting());
}

// A failed run prints just its reason, since its windows may be empty or incomplete.
void print(const Figures& f) {
    if (!f.ok) {
        std::printf("%-12s FAILED: %s\n", f.name.c_str(), f.failure.c_str());
        return;
    }
    printWindow(f.name, f.main);
    std::printf(
        "%-12s memory %.1f KiB per client after %.0f s of streaming (RSS %.1f -> %.1f MiB)\n", "",
        f.bytesPerClient() / 1024.0, f.rssAfterSeconds, f.baselineRss / 1048576.0,
        f.loadedRss / 1048576.0);
    for (const auto& w : f.overload) {
        std::printf(
            "%-12s overload at %.0f updates/s each: delivered %.3f %%, %.0f deliveries/s on %.2f "
            "cores = %.0f per core, p99 %.2f ms, asleep %.1f %%\n",
            "", w.rate, 100.0 * w.delivered(), w.deliveriesPerSecond(), w.cores(), w.perCore(),
            w.tally.delay.quantileMicros(0.99) / 1000.0, 100.0 * w.asleep());
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"korvo-room-load: the room daemon against a bare ENet relay under the same load"};
    load::LoadPlan plan;
    double seconds = 10;
    std::string target = "both";
    std::string relayPath = (selfDir() / "korvo-bare-relay").string();
    std::string roomdPath = (selfDir() / "../../servers/room/korvo-roomd").string();
    std::vector<std::string> roomdArgs;
    // The bare relay caps its host at 4095 peers, so more clients than that could not all join it.
    app.add_option("--clients", plan.clients, "Simulated clients")->check(CLI::Range(1, 4095));
    // A client alone in its room owes no deliveries, so a room of one would measure nothing.
    app.add_option("--room-size", plan.roomSize, "Clients per room")->check(CLI::Range(2, 64));
    // The client threads divide by the rate to get the send period, so it has to stay above zero.
    app.add_option("--rate", plan.rate, "Updates per second per client")
        ->check(CLI::Range(0.1, 1000.0));
    app.add_option("--seconds", seconds, "Streaming time per server")
        ->check(CLI::Range(1.0, 600.0));
    // The lower limit is the size of the header with sender, sequence number and send time that
    // opens each update.
    app.add_option("--payload", plan.payloadBytes, "Bytes per update")->check(CLI::Range(16, 1024));
    app.add_option("--threads", plan.threads, "Client threads")->check(CLI::Range(1, 32));
    bool noBatches = false;
    app.add_flag("--no-batches", noBatches,
                 "Clients open three channels, as older clients do: korvo-roomd sends them one "
                 "message per packet");
    app.add_option("--target", target, "relay, roomd or both")
        ->check(CLI::IsMember({"relay", "roomd", "both"}));
    app.add_option("--relay", relayPath, "Path of korvo-bare-relay");
    app.add_option("--roomd", roomdPath, "Path of korvo-roomd");
    app.add_option("--roomd-arg", roomdArgs, "Extra argument for korvo-roomd (repeatable)");
    RunSettings settings;
    app.add_option("--memory-after", settings.memoryAfter,
                   "Seconds of streaming after which the server's memory is read")
        ->check(CLI::Range(0.0, 600.0));
    app.add_option("--server-cpu", settings.serverCpu,
                   "Pin the server to this CPU (run the load program itself on others with "
                   "taskset); -1: not pinned")
        ->check(CLI::Range(-1, 1023));
    int overloadSteps = 0;
    // Twelve steps and the main window use 13 of the 16 windows a LoadClients has.
    app.add_option("--overload-steps", overloadSteps,
                   "After the main window, raise the rate by a quarter per step until the bare "
                   "relay delivers under 99 %, and measure korvo-roomd at that rate: the "
                   "deliveries per second per core where the relay saturates (0: none)")
        ->check(CLI::Range(0, 12));
    app.add_option("--overload-seconds", settings.overloadSeconds, "Streaming time per step")
        ->check(CLI::Range(1.0, 120.0));
    CLI11_PARSE(app, argc, argv);
    settings.seconds = seconds;
    plan.batches = !noBatches;

    std::printf(
        "load: %d clients in rooms of %d, %.0f updates/s each, %d-byte payload, %.0f s per server, "
        "%d client threads, %u cores here, server %s%s\n",
        plan.clients, plan.roomSize, plan.rate, plan.payloadBytes, seconds, plan.threads,
        std::thread::hardware_concurrency(),
        settings.serverCpu >= 0 ? ("pinned to CPU " + std::to_string(settings.serverCpu)).c_str()
                                : "not pinned",
        plan.batches ? "" : ", clients without batches");
    std::printf("machine load average before: %s\n", loadAverage().c_str());
    // Each rate is a quarter above the one before: from 20 they go 25, 31.25, 39.06. The list's
    // size ends the loop, so 0 steps leaves it empty.
    for (double rate = plan.rate * 1.25;
         static_cast<int>(settings.overloadRates.size()) < overloadSteps; rate *= 1.25)
        settings.overloadRates.push_back(rate);
    std::optional<Figures> relay, roomd;
    if (target != "roomd") {
        // The relay goes first because its saturation rate picks the daemon's overload step. The
        // runs follow one another, so the two servers do not compete for the CPU.
        relay = runOne("bare-relay", relayPath, {}, plan, settings,
                       [] { return load::makeBareProtocol(); });
        print(*relay);
    }
    if (target != "relay") {
        RunSettings mine = settings;
        // The daemon is measured where the relay saturated (or at every step without it).
        if (relay && relay->ok && relay->saturated()) {
            // One step replaces the whole ramp. If the relay never fell short this is its last
            // step. Without a usable relay run, the copied rates stand and the ramp ends where the
            // daemon itself first falls short.
            mine.overloadRates = {relay->saturated()->rate};
            mine.stopAtSaturation = false;
        }
        // Every client thread calls this to make its own protocol object. It reads plan by
        // reference, which is fine because plan outlives the run and does not change during it.
        roomd = runOne("korvo-roomd", roomdPath, roomdArgs, plan, mine,
                       [&plan] { return load::makeRoomProtocol(plan.roomSize); });
        print(*roomd);
    }
    // Ratios need both runs to be complete. With 130,000 deliveries/s against the relay's 140,000
    // the first prints 92.9 %.
    if (relay && roomd && relay->ok && roomd->ok) {
        std::printf("korvo-roomd / bare relay: deliveries/s %.1f %%, per core %.1f %%",
                    100.0 * roomd->main.deliveriesPerSecond() / relay->main.deliveriesPerSecond(),
                    relay->main.perCore() > 0
                        ? 100.0 * roomd->main.perCore() / relay->main.perCore()
                        : 0.0);
        // With a good relay run the daemon had just the relay's saturating rate as its step, so
        // both windows were streamed at the same rate. Without overload steps both pointers are
        // null and this part is left out.
        const Window* a = roomd->overload.empty() ? nullptr : &roomd->overload.back();
        const Window* b = relay->saturated();
        if (a && b && b->perCore() > 0)
            std::printf(
                ", deliveries per core where the relay saturates (%.0f updates/s each) %.1f %%",
                b->rate, 100.0 * a->perCore() / b->perCore());
        std::printf("\n");
    }
    std::printf("machine load average after: %s\n", loadAverage().c_str());
    // A target that was not selected does not count as failed, and neither does a low delivered
    // share; only a run that could not be completed gives exit code 1.
    const bool failed = (relay && !relay->ok) || (roomd && !roomd->ok);
    return failed ? 1 : 0;
}
