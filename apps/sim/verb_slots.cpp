// korvo-sim slots: plays the authored slot machine many times and prints its return to
// player, hit and free-spin frequencies and per-symbol and per-line statistics.
#include <fmt/format.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "slots/qe_setting.h"
#include "slots/scene_lobby.h"
#include "slots/scene_slot_game.h"
#include "slots/simulation.h"
#include "slots/slot_game.h"
#include "slots/slot_machine_def.h"
#include "slots/slot_scenes.h"
#include "slots/uisg_splash.h"

namespace {

using namespace Korvo::Slots;

constexpr int64_t kDemoSpins = 200000;
constexpr int kDemoPlays = 3;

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
    std::fprintf(
        stderr,
        "usage: korvo-sim slots [--spins N] [--seed S] [--rng ZeltRandom|TarnRandom|"
        "MersenneTwister] [--machine FILE]\n"
        "       korvo-sim slots --play N [--seed S] [--data DIR]\n"
        "  --spins: simulate N spins and print the machine's statistics\n"
        "  --play: play N paid spins through the machine's scenes, as a player sees them\n");
}

// Plays the machine through its own scenes on the simulated clock: intro, lobby, machine,
// then `plays` paid spins on all lines (free spins run on their own), printing what the
// player is shown.
int playScenes(int plays, uint64_t seed, std::filesystem::path dataDir) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    engine::WorldOptions options;
    options.seed = seed;
    options.name = "slots";
    options.dataDir = std::move(dataDir);
    engine::World world(options);
    engine::World::Scope scope(world);
    addSlotScenes(world.scenes());
    world.scenes().loadSceneNow(kIntroScene);
    if (!world.stepUntil([&] { return world.scenes().activeSceneName() == kLobbyScene; }, 5.f)) {
        std::fprintf(stderr, "korvo-sim slots: the intro did not lead to the lobby\n");
        return 1;
    }
    world.step();
    std::printf("[%6.2f s] Lobby, gold %s\n", world.time().time,
                SceneLobby::instance()->goldText->text().c_str());
    SceneLobby::instance()->OnButtonSlot();
    world.stepFrames(2);
    SceneSlotGame* scene = SceneSlotGame::instance();
    SlotGame* game = SlotGame::instance();
    if (!scene || !game) {
        for (const auto& e : world.log().entries()) std::fprintf(stderr, "%s\n", e.text.c_str());
        std::fprintf(stderr, "korvo-sim slots: the machine scene did not open\n");
        return 1;
    }
    scene->OnButtonMaxLine();
    std::printf("[%6.2f s] SlotGame, gold %s, %s lines at %s = %s\n", world.time().time,
                scene->goldText->text().c_str(), scene->linesText->text().c_str(),
                scene->betText->text().c_str(), scene->totalBetText->text().c_str());
    for (int play = 1; play <= plays; ++play) {
        scene->OnButtonSpin();
        bool splash = false;
        std::string info = scene->infoText->text();
        // Until the spin, its free spins and their splashes are over.
        bool done = world.stepUntil(
            [&] {
                if (UISGSplash* s = UISGSplash::instance(); s && s->visible != splash) {
                    splash = s->visible;
                    if (splash)
                        std::printf("[%6.2f s]   splash %s %s\n", world.time().time,
                                    s->text->text().c_str(), s->subText->text().c_str());
                }
                if (scene->infoText->text() != info) {
                    info = scene->infoText->text();
                    if (!info.empty())
                        std::printf("[%6.2f s]   %s\n", world.time().time, info.c_str());
                }
                return !game->InSpin && !game->InResult && !game->gameResult.InFreeSpin();
            },
            600.f);
        if (!done) {
            std::fprintf(stderr, "korvo-sim slots: spin %d did not finish\n", play);
            return 1;
        }
        world.stepFor(0.5f);  // let the shown numbers run to their values
        std::printf("[%6.2f s] spin %d: win %s, gold %s\n", world.time().time, play,
                    scene->winText->text().c_str(), scene->goldText->text().c_str());
    }
    std::printf("stored balance (\"Credit\"): %.2f\n", engine::PlayerPrefs::GetFloat("Credit"));
    return 0;
}

int playScenesIn(int plays, uint64_t seed, const std::string& dataDir) {
    if (!dataDir.empty()) return playScenes(plays, seed, dataDir);
    const auto throwaway =
        std::filesystem::temp_directory_path() / ("korvo-sim-slots-" + std::to_string(::getpid()));
    const int rc = playScenes(plays, seed, throwaway);
    std::error_code ec;
    std::filesystem::remove_all(throwaway, ec);
    return rc;
}

void printReport(const SlotMachineDef& m, const SimulationReport& r, double seconds) {
    std::printf("Spins: %s (%s paid, %s free) in %.2f s\n", grouped(r.spins).c_str(),
                grouped(r.paidSpins).c_str(), grouped(r.freeSpins).c_str(), seconds);
    std::printf("Return to player: %.2f %% (of which free spins %.2f %%)\n",
                100.0 * r.returnToPlayer(),
                r.totalBet > 0 ? 100.0 * r.freeSpinWin / r.totalBet : 0.0);
    std::printf("Hit frequency: %.2f %% (%s spins)\n", 100.0 * r.hitFrequency(),
                oneIn(r.spins, r.hits).c_str());
    std::printf(
        "Free-spin frequency: %.3f %% of paid spins (%s), %s free spins awarded, "
        "%s retriggers\n",
        100.0 * r.freeSpinFrequency(), oneIn(r.paidSpins, r.seriesStarted).c_str(),
        grouped(r.freeSpinsAwarded).c_str(), grouped(r.freeSpinTriggers - r.seriesStarted).c_str());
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
        std::printf("%-6d %-11s %14s %8.2f%%\n", row.ID + 1, rows.c_str(), grouped(row.Hit).c_str(),
                    row.Bet > 0 ? 100.0 * row.WinGold / row.Bet : 0.0);
    }
}

int simulateMachine(const std::string& path, int64_t spins, std::optional<uint64_t> seed,
                    std::optional<RNGType> rng);

int runSlots(const std::vector<std::string>& args) {
    int64_t spins = kDemoSpins;
    std::optional<uint64_t> seed;
    std::optional<RNGType> rng;
    std::string path = defaultMachinePath();
    int plays = args.empty() ? kDemoPlays : 0;
    bool simulate = args.empty();
    std::string dataDir;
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
        if (a == "--play") {
            auto n = parseNumber<int>(v);
            if (!n || *n <= 0) {
                std::fprintf(stderr,
                             "korvo-sim slots: --play wants a positive whole number, not '%s'\n",
                             v.c_str());
                return 2;
            }
            plays = *n;
        } else if (a == "--data") {
            dataDir = v;
        } else if (a == "--spins") {
            simulate = true;
            auto n = parseNumber<int64_t>(v);
            if (!n || *n <= 0) {
                std::fprintf(stderr,
                             "korvo-sim slots: --spins wants a positive whole number, not '%s'\n",
                             v.c_str());
                return 2;
            }
            spins = *n;
        } else if (a == "--seed") {
            auto n = parseNumber<uint64_t>(v);
            if (!n) {
                std::fprintf(stderr, "korvo-sim slots: --seed wants a whole number, not '%s'\n",
                             v.c_str());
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

    if (!simulate && plays == 0) simulate = true;  // only --seed / --rng / --machine given
    if (simulate) {
        if (int rc = simulateMachine(path, spins, seed, rng); rc != 0) return rc;
    }
    if (plays > 0) {
        if (simulate) std::printf("\n");
        // Without --data the balance is a throwaway one, so a demo never touches the player's.
        return playScenesIn(plays, seed.value_or(1), dataDir);
    }
    return 0;
}

int simulateMachine(const std::string& path, int64_t spins, std::optional<uint64_t> seed,
                    std::optional<RNGType> rng) {
    MachineLoadResult loaded = loadMachineFile(path);
    if (!loaded.machine) {
        std::fprintf(stderr, "korvo-sim slots: the machine %s is refused:\n", path.c_str());
        for (const auto& e : loaded.errors) std::fprintf(stderr, "  %s\n", e.c_str());
        return 1;
    }
    const SlotMachineDef& machine = *loaded.machine;
    const RNGType type = rng.value_or(machine.rngType);
    SlotEvaluator evaluator(machine);
    SlotRandom random(type, seed.value_or(1));
    std::string generator = std::string(rngTypeName(type));
    if (type != RNGType::MersenneTwister) {
        generator += fmt::format(", seed {}", seed.value_or(1));
    } else if (seed) {
        // The game's sequence is the fixed key's; a seed asked for extends the key, so runs
        // with different seeds differ while a run without one plays the game's own sequence.
        std::vector<uint32_t> key(MersenneTwister::kDefaultKey.begin(),
                                  MersenneTwister::kDefaultKey.end());
        key.push_back(static_cast<uint32_t>(*seed));
        key.push_back(static_cast<uint32_t>(*seed >> 32));
        random.mersenneTwister().initByArray(key);
        generator += fmt::format(" (the game's key extended by seed {})", *seed);
    } else {
        generator += " (the game's fixed key)";
    }
    std::printf("Machine \"%s\": %d reels, %d rows, %zu lines, %zu symbols; generator %s\n",
                machine.name.c_str(), machine.ReelCount, machine.RowCount, machine.Lines.size(),
                machine.Symbols.size(), generator.c_str());
    std::fflush(stdout);  // the header before the progress lines on stderr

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

KORVO_SIM_VERB(
    {"slots", "the slot machine: simulate its return to player, or --play spins through its scenes",
     [](const std::vector<std::string>& args) { return runSlots(args); }, 30});
