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

struct Figures {
    std::string name;
    bool ok = false;
    std::string failure;
    load::LoadTally tally;
    double seconds = 0;
    double cpuSeconds = 0;
    double baselineRss = 0, loadedRss = 0;
    int clients = 0;
    double delivered() const {
        return tally.expected ? double(tally.received) / double(tally.expected) : 0;
    }
    double deliveriesPerSecond() const {
        return seconds > 0 ? double(tally.received) / seconds : 0;
    }
    double cores() const { return seconds > 0 ? cpuSeconds / seconds : 0; }
    double bytesPerClient() const { return clients ? (loadedRss - baselineRss) / clients : 0; }
};

// Other work on the machine shows in every figure; the load average says how much.
std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

std::filesystem::path selfDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

Figures runOne(const std::string& name, const std::string& program,
               std::vector<std::string> extraArgs, const load::LoadPlan& plan, double seconds,
               const std::function<std::unique_ptr<load::LoadProtocol>()>& makeProtocol) {
    Figures figures;
    figures.name = name;
    figures.clients = plan.clients;
    const auto port = load::pickFreeUdpPort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> args{"--listen", address};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const std::string log =
        "/tmp/korvo-room-load-" + name + "-" + std::to_string(getpid()) + ".log";
    load::ServerProcess server(program, args, log);
    if (!server.start()) {
        figures.failure = "cannot start " + program;
        return figures;
    }
    std::this_thread::sleep_for(300ms);
    if (!server.running()) {
        figures.failure = program + " exited at start (see " + log + ")";
        return figures;
    }
    figures.baselineRss = double(server.residentBytes());

    load::LoadClients clients(plan, address, makeProtocol);
    clients.start();
    const auto joinDeadline = std::chrono::steady_clock::now() + 30s;
    while (clients.joined() < plan.clients && std::chrono::steady_clock::now() < joinDeadline) {
        std::this_thread::sleep_for(20ms);
    }
    if (clients.joined() < plan.clients) {
        figures.failure = "only " + std::to_string(clients.joined()) + " of " +
                          std::to_string(plan.clients) + " clients joined (" +
                          std::to_string(clients.connected()) + " connected)";
        clients.setPhase(load::Phase::Done);
        clients.finish();
        server.stop();
        return figures;
    }
    std::this_thread::sleep_for(500ms);  // let the join traffic settle
    figures.loadedRss = double(server.residentBytes());

    const double cpuBefore = server.cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    clients.setPhase(load::Phase::Streaming);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    clients.setPhase(load::Phase::Draining);
    const auto ended = std::chrono::steady_clock::now();
    figures.cpuSeconds = server.cpuSeconds() - cpuBefore;
    figures.seconds = std::chrono::duration<double>(ended - started).count();
    std::this_thread::sleep_for(500ms);  // late deliveries still count
    clients.setPhase(load::Phase::Done);
    figures.tally = clients.finish();
    server.stop();
    figures.ok = true;
    return figures;
}

void print(const Figures& f) {
    if (!f.ok) {
        std::printf("%-12s FAILED: %s\n", f.name.c_str(), f.failure.c_str());
        return;
    }
    std::printf("%-12s sent %llu updates, delivered %llu of %llu (%.3f %%), %.0f deliveries/s\n",
                f.name.c_str(), (unsigned long long)f.tally.sent,
                (unsigned long long)f.tally.received, (unsigned long long)f.tally.expected,
                100.0 * f.delivered(), f.deliveriesPerSecond());
    std::printf(
        "%-12s relay delay p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms; server CPU %.2f cores; "
        "memory %.1f KiB per client (RSS %.1f -> %.1f MiB)\n",
        "", f.tally.delay.quantileMicros(0.5) / 1000.0, f.tally.delay.quantileMicros(0.99) / 1000.0,
        f.tally.delay.quantileMicros(0.999) / 1000.0, f.cores(), f.bytesPerClient() / 1024.0,
        f.baselineRss / 1048576.0, f.loadedRss / 1048576.0);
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
    app.add_option("--clients", plan.clients, "Simulated clients")->check(CLI::Range(1, 4095));
    app.add_option("--room-size", plan.roomSize, "Clients per room")->check(CLI::Range(2, 64));
    app.add_option("--rate", plan.rate, "Updates per second per client")
        ->check(CLI::Range(0.1, 1000.0));
    app.add_option("--seconds", seconds, "Streaming time per server")
        ->check(CLI::Range(1.0, 600.0));
    app.add_option("--payload", plan.payloadBytes, "Bytes per update")->check(CLI::Range(16, 1024));
    app.add_option("--threads", plan.threads, "Client threads")->check(CLI::Range(1, 32));
    app.add_option("--target", target, "relay, roomd or both")
        ->check(CLI::IsMember({"relay", "roomd", "both"}));
    app.add_option("--relay", relayPath, "Path of korvo-bare-relay");
    app.add_option("--roomd", roomdPath, "Path of korvo-roomd");
    app.add_option("--roomd-arg", roomdArgs, "Extra argument for korvo-roomd (repeatable)");
    CLI11_PARSE(app, argc, argv);

    std::printf(
        "load: %d clients in rooms of %d, %.0f updates/s each, %d-byte payload, %.0f s per server, "
        "%d client threads, %u cores here\n",
        plan.clients, plan.roomSize, plan.rate, plan.payloadBytes, seconds, plan.threads,
        std::thread::hardware_concurrency());
    std::printf("machine load average before: %s\n", loadAverage().c_str());
    std::optional<Figures> relay, roomd;
    if (target != "roomd") {
        relay = runOne("bare-relay", relayPath, {}, plan, seconds,
                       [] { return load::makeBareProtocol(); });
        print(*relay);
    }
    if (target != "relay") {
        roomd = runOne("korvo-roomd", roomdPath, roomdArgs, plan, seconds,
                       [&plan] { return load::makeRoomProtocol(plan.roomSize); });
        print(*roomd);
    }
    if (relay && roomd && relay->ok && roomd->ok) {
        std::printf("korvo-roomd / bare relay: delivered updates/s %.1f %%, CPU %.2fx\n",
                    100.0 * roomd->deliveriesPerSecond() / relay->deliveriesPerSecond(),
                    relay->cpuSeconds > 0 ? roomd->cpuSeconds / relay->cpuSeconds : 0.0);
    }
    std::printf("machine load average after: %s\n", loadAverage().c_str());
    const bool failed = (relay && !relay->ok) || (roomd && !roomd->ok);
    return failed ? 1 : 0;
}
