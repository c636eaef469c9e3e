// korvo-sim slots: plays the authored slot machine many times and prints its return to
// player, hit and free-spin frequencies and per-symbol and per-line statistics.
#include <fmt/format.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "slots/simulation.h"
#include "slots/slot_machine_def.h"

namespace {

using namespace Korvo::Slots;

constexpr int64_t kDemoSpins = 200000;

template <typename T>
std::optional<T> parseNumber(const std::string& text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string grouped(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string oneIn(int64_t of, int64_t hits) {
    return hits > 0 ? fmt::format("1 in {:.1f}", double(of) / double(hits)) : "never";
}

void usage() {
    std::fprintf(stderr,
                 "usage: korvo-sim slots [--spins N] [--seed S] [--rng ZeltRandom|TarnRandom|"
                 "MersenneTwister] [--machine FILE]\n");
}

void printReport(const SlotMachineDef& m, const SimulationReport& r, double seconds) {
    std::printf("Spins: %s (%s paid, %s free) in %.2f s\n", grouped(r.spins).c_str(),
                grouped(r.paidSpins).c_str(), grouped(r.freeSpins).c_str(), seconds);
    std::printf("Return to player: %.2f %% (of which free spins %.2f %%)\n",
                100.0 * r.returnToPlayer(),
                r.totalBet > 0 ? 100.0 * r.freeSpinWin / r.totalBet : 0.0);
    std::printf("Hit frequency: %.2f %% (%s spins)\n", 100.0 * r.hitFrequency(),
                oneIn(r.spins, r.hits).c_str());
    std::printf("Free-spin frequency: %.3f %% of paid spins (%s), %s free spins awarded, "
                "%s retriggers\n",
                100.0 * r.freeSpinFrequency(), oneIn(r.paidSpins, r.seriesStarted).c_str(),
                grouped(r.freeSpinsAwarded).c_str(),
                grouped(r.freeSpinTriggers - r.seriesStarted).c_str());
    std::printf("\n%-10s %14s %12s %9s\n", "symbol", "hits", "per spin", "RTP %");
    for (const auto& row : r.symbols) {
        const auto& s = m.Symbols[row.ID];
        if (s.type != SymbolType::Normal) continue;
        std::printf("%-10s %14s %11.4f%% %8.2f%%\n", s.name.c_str(), grouped(row.Hit).c_str(),
                    r.spins ? 100.0 * double(row.Hit) / double(r.spins) : 0.0,
                    row.Bet > 0 ? 100.0 * row.WinGold / row.Bet : 0.0);
    }
    std::printf("\n%-6s %-11s %14s %9s\n", "line", "rows", "hits", "RTP %");
    for (const auto& row : r.lines) {
        std::string rows;
        for (int reel = 0; reel < m.ReelCount; ++reel)
            rows += std::to_string(m.Lines[row.ID].Slots[reel]);
        std::printf("%-6d %-11s %14s %8.2f%%\n", row.ID + 1, rows.c_str(),
                    grouped(row.Hit).c_str(), row.Bet > 0 ? 100.0 * row.WinGold / row.Bet : 0.0);
    }
}

int runSlots(const std::vector<std::string>& args) {
    int64_t spins = kDemoSpins;
    uint64_t seed = 1;
    std::optional<RNGType> rng;
    std::string path = defaultMachinePath();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        }
        if (!hasValue) {
            std::fprintf(stderr, "korvo-sim slots: '%s' needs a value\n", a.c_str());
            usage();
            return 2;
        }
        const std::string& v = args[++i];
        if (a == "--spins") {
            auto n = parseNumber<int64_t>(v);
            if (!n || *n <= 0) {
                std::fprintf(stderr, "korvo-sim slots: --spins wants a positive whole number, not '%s'\n", v.c_str());
                return 2;
            }
            spins = *n;
        } else if (a == "--seed") {
            auto n = parseNumber<uint64_t>(v);
            if (!n) {
                std::fprintf(stderr, "korvo-sim slots: --seed wants a whole number, not '%s'\n", v.c_str());
                return 2;
            }
            seed = *n;
        } else if (a == "--rng") {
            rng = parseRngType(v);
            if (!rng) {
                std::fprintf(stderr, "korvo-sim slots: unknown generator '%s'\n", v.c_str());
                return 2;
            }
        } else if (a == "--machine") {
            path = v;
        } else {
            std::fprintf(stderr, "korvo-sim slots: unknown option '%s'\n", a.c_str());
            usage();
            return 2;
        }
    }

    MachineLoadResult loaded = loadMachineFile(path);
    if (!loaded.machine) {
        std::fprintf(stderr, "korvo-sim slots: the machine %s is refused:\n", path.c_str());
        for (const auto& e : loaded.errors) std::fprintf(stderr, "  %s\n", e.c_str());
        return 1;
    }
    const SlotMachineDef& machine = *loaded.machine;
    const RNGType type = rng.value_or(machine.rngType);
    std::printf("Machine \"%s\": %d reels, %d rows, %zu lines, %zu symbols; generator %s%s\n",
                machine.name.c_str(), machine.ReelCount, machine.RowCount, machine.Lines.size(),
                machine.Symbols.size(), std::string(rngTypeName(type)).c_str(),
                type == RNGType::MersenneTwister ? " (fixed key: the seed does not change it)"
                                                 : fmt::format(", seed {}", seed).c_str());
    std::fflush(stdout);  // the header before the progress lines on stderr

    SlotEvaluator evaluator(machine);
    SlotRandom random(type, seed);
    const bool tty = isatty(STDERR_FILENO) != 0;
    int lastTenth = -1;
    const auto start = std::chrono::steady_clock::now();
    auto progress = [&](int64_t done, int64_t total) {
        const int tenth = static_cast<int>(done * 10 / total);
        if (tty) {
            std::fprintf(stderr, "\rspins %s / %s (%d %%)", grouped(done).c_str(),
                         grouped(total).c_str(), static_cast<int>(done * 100 / total));
            if (done == total) std::fprintf(stderr, "\n");
        } else if (tenth != lastTenth) {
            std::fprintf(stderr, "spins %s / %s (%d %%)\n", grouped(done).c_str(),
                         grouped(total).c_str(), tenth * 10);
        }
        lastTenth = tenth;
        std::fflush(stderr);
        return true;
    };
    SimulationReport report = Simulation(evaluator, spins, random, progress);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printReport(machine, report, seconds);
    return 0;
}

}  // namespace

KORVO_SIM_VERB({"slots", "simulate the slot machine: return to player, hit and free-spin frequency",
                [](const std::vector<std::string>& args) { return runSlots(args); }, 30});
