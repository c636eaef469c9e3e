// korvo-sim slots: plays the authored slot machine many times and prints its return to
// player, hit and free-spin frequencies and per-symbol and per-line statistics.
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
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

// The number of spins whenever a simulation runs without --spins, so it is also what the help
// shows as the default.
constexpr int64_t kDemoSpins = 200000;
constexpr int kDemoPlays = 3;

// Puts a comma before each digit that has a multiple of three digits from itself to the end. For
// 1234567 that is at i = 1 with six left and at i = 4 with three left, giving 1,234,567. The test
// for i > 0 prevents a leading comma, as in 123, and the sign is added last so that it does not
// count as a digit.
std::string grouped(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// 1000 spins with 300 hits give "1 in 3.3". Without hits there is no ratio to print, and the word
// also avoids dividing by zero.
std::string oneIn(int64_t of, int64_t hits) {
    return hits > 0 ? fmt::format("1 in {:.1f}", double(of) / double(hits)) : "never";
}

// Plays the machine through its own scenes on the simulated clock: intro, lobby, machine,
// then `plays` paid spins on all lines (free spins run on their own), printing what the
// player is shown.
int playScenes(int plays, std::optional<uint64_t> seed, std::filesystem::path dataDir) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    engine::WorldOptions options;
    options.seed = seed.value_or(1);
    options.name = "slots";
    options.dataDir = std::move(dataDir);
    engine::World world(options);
    engine::World::Scope scope(world);
    // The world's seed drives the engine's generator; the machine's own Mersenne Twister
    // takes the seed as its simulation does.
    if (seed) sharedSlotRandom().keyMersenneTwister(*seed);
    addSlotScenes(world.scenes());
    world.scenes().loadSceneNow(kIntroScene);
    // The limit is five seconds of simulated time, not of real time. Reaching the lobby is also
    // what makes the use of its instance below possible.
    if (!world.stepUntil([&] { return world.scenes().activeSceneName() == kLobbyScene; }, 5.f)) {
        return sim::runFailed("slots", "the intro did not lead to the lobby");
    }
    world.step();
    std::printf("[%6.2f s] Lobby, gold %s\n", world.time().time,
                SceneLobby::instance()->goldText->text().c_str());
    SceneLobby::instance()->OnButtonSlot();
    // The button only starts the change of scene, so the world runs two frames before the new
    // scene's objects are looked up. Both pointers are tested because the scene may have failed to
    // open; in that case the world's log is printed as the explanation.
    world.stepFrames(2);
    SceneSlotGame* scene = SceneSlotGame::instance();
    SlotGame* game = SlotGame::instance();
    if (!scene || !game) {
        for (const auto& e : world.log().entries()) std::fprintf(stderr, "%s\n", e.text.c_str());
        return sim::runFailed("slots", "the machine scene did not open");
    }
    // Pressed once before the loop, so the lines and bet printed next are those the first spin
    // starts with.
    scene->OnButtonMaxLine();
    std::printf("[%6.2f s] SlotGame, gold %s, %s lines at %s = %s\n", world.time().time,
                scene->goldText->text().c_str(), scene->linesText->text().c_str(),
                scene->betText->text().c_str(), scene->totalBetText->text().c_str());
    for (int play = 1; play <= plays; ++play) {
        scene->OnButtonSpin();
        bool splash = false;
        // Read after the button is pressed, so whatever text is showing at that moment is the
        // starting point and only later changes are printed.
        std::string info = scene->infoText->text();
        // Until the spin, its free spins and their splashes are over.
        bool done = world.stepUntil(
            [&] {
                // The condition doubles as the observer: each time it is evaluated it compares the
                // screen with what was last seen. A splash is printed when it goes from hidden to
                // visible; seen as hidden, visible, visible, hidden it gives one line. Noting the
                // change back to hidden is what lets the next splash be printed.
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
                // All three must be over. Between two free spins neither InSpin nor InResult needs
                // to be set, so without the last test the loop could press the button in the
                // middle of a free-spin series.
                return !game->InSpin && !game->InResult && !game->gameResult.InFreeSpin();
            },
            600.f);
        if (!done) {
            return sim::runFailed("slots", "spin " + std::to_string(play) + " did not finish");
        }
        world.stepFor(0.5f);  // let the shown numbers run to their values
        std::printf("[%6.2f s] spin %d: win %s, gold %s\n", world.time().time, play,
                    scene->winText->text().c_str(), scene->goldText->text().c_str());
    }
    std::printf("stored balance (\"Credit\"): %.2f\n", engine::PlayerPrefs::GetFloat("Credit"));
    return 0;
}

// A named folder is used and kept, so its balance carries over to the next run. Otherwise a folder
// named after the process id is used and removed once playScenes has returned and its world is
// gone. A failed removal is ignored and does not change the result.
int playScenesIn(int plays, std::optional<uint64_t> seed, const std::string& dataDir) {
    if (!dataDir.empty()) return playScenes(plays, seed, dataDir);
    const auto throwaway =
        std::filesystem::temp_directory_path() / ("korvo-sim-slots-" + std::to_string(::getpid()));
    const int rc = playScenes(plays, seed, throwaway);
    std::error_code ec;
    std::filesystem::remove_all(throwaway, ec);
    return rc;
}

// The report must come from the same machine definition, since its rows refer to symbols and lines
// by their index. The ratios worked out here are guarded against a zero bet or spin count and
// print as 0.
void printReport(const SlotMachineDef& m, const SimulationReport& r, double seconds) {
    std::printf("Spins: %s (%s paid, %s free) in %.2f s\n", grouped(r.spins).c_str(),
                grouped(r.paidSpins).c_str(), grouped(r.freeSpins).c_str(), seconds);
    std::printf("Return to player: %.2f %% (of which free spins %.2f %%)\n",
                100.0 * r.returnToPlayer(),
                r.totalBet > 0 ? 100.0 * r.freeSpinWin / r.totalBet : 0.0);
    std::printf("Hit frequency: %.2f %% (%s spins)\n", 100.0 * r.hitFrequency(),
                oneIn(r.spins, r.hits).c_str());
    // The last number is the triggers that did not start a series but happened inside a running
    // one: 50 triggers with 42 series started make 8 retriggers.
    std::printf(
        "Free-spin frequency: %.3f %% of paid spins (%s), %s free spins awarded, "
        "%s retriggers\n",
        100.0 * r.freeSpinFrequency(), oneIn(r.paidSpins, r.seriesStarted).c_str(),
        grouped(r.freeSpinsAwarded).c_str(), grouped(r.freeSpinTriggers - r.seriesStarted).c_str());
    std::printf("\n%-10s %14s %12s %9s\n", "symbol", "hits", "per spin", "RTP %");
    for (const auto& row : r.symbols) {
        const auto& s = m.Symbols[row.ID];
        // Symbols of other types get no row here, so the RTP column need not add up to the
        // machine's total return.
        if (s.type != SymbolType::Normal) continue;
        // Hits are set against all spins, paid and free together: 500 hits in 200,000 spins are
        // 0.25 %. The last column instead sets the symbol's winnings against the bet recorded in
        // its own row.
        std::printf("%-10s %14s %11.4f%% %8.2f%%\n", s.name.c_str(), grouped(row.Hit).c_str(),
                    r.spins ? 100.0 * double(row.Hit) / double(r.spins) : 0.0,
                    row.Bet > 0 ? 100.0 * row.WinGold / row.Bet : 0.0);
    }
    std::printf("\n%-6s %-11s %14s %9s\n", "line", "rows", "hits", "RTP %");
    for (const auto& row : r.lines) {
        // One number per reel, written without separators: a line that uses row 1 on each of five
        // reels shows as 11111. The line's number is printed from 1, while the ID counts from 0.
        std::string rows;
        for (int reel = 0; reel < m.ReelCount; ++reel)
            rows += std::to_string(m.Lines[row.ID].Slots[reel]);
        std::printf("%-6d %-11s %14s %8.2f%%\n", row.ID + 1, rows.c_str(), grouped(row.Hit).c_str(),
                    row.Bet > 0 ? 100.0 * row.WinGold / row.Bet : 0.0);
    }
}

// Declared ahead because runSlots calls it and the definition comes after the verb's setup.
int simulateMachine(const std::string& path, int64_t spins, std::optional<uint64_t> seed,
                    std::optional<RNGType> rng);

// Seed and generator are optional so that "not given" stays distinct from any value. A missing
// generator means the machine's own, and a missing seed leaves the Mersenne Twister on its fixed
// key, which no seed value could express.
struct SlotsOptions {
    int64_t spins = kDemoSpins;
    int plays = 0;
    std::optional<uint64_t> seed;
    std::optional<RNGType> rng;
    std::string machine = defaultMachinePath();
    std::string dataDir;
};

// With neither --spins nor --play (the demo) both run; --play alone only plays; anything
// else only simulates.
int runSlots(SlotsOptions o, bool spinsGiven, bool playGiven) {
    const bool demo = !spinsGiven && !playGiven;
    if (demo) o.plays = kDemoPlays;
    // With --play 5 alone this is false; with --spins alone it is true and plays stays 0, so no
    // scenes follow. When both are given the simulation comes first and the scenes after it. The
    // machine file and generator options affect the simulation only, as they are not passed on to
    // the scenes.
    const bool simulate = spinsGiven || !playGiven;
    if (simulate) {
        // A refused machine file ends the verb here, before any scene is played.
        if (int rc = simulateMachine(o.machine, o.spins, o.seed, o.rng); rc != 0) return rc;
    }
    if (o.plays > 0) {
        if (simulate) std::printf("\n");
        // Without --data the balance is a throwaway one, so a demo never touches the player's.
        return playScenesIn(o.plays, o.seed, o.dataDir);
    }
    return 0;
}

sim::VerbRun setupSlots(CLI::App& app) {
    auto o = std::make_shared<SlotsOptions>();
    CLI::Option* spins =
        app.add_option("--spins", o->spins, "Simulate N spins and print the machine's statistics")
            ->check(sim::kPositive)
            ->capture_default_str();
    CLI::Option* play =
        app.add_option("--play", o->plays,
                       "Play N paid spins through the machine's scenes, as a player sees them")
            ->check(sim::kPositive);
    app.add_option_function<uint64_t>(
           "--seed", [o](uint64_t seed) { o->seed = seed; },
           "Seed of the generators (the same seed plays the same spins)")
        ->check(sim::kWhole);
    app.add_option_function<std::string>(
        "--rng",
        [o](const std::string& name) {
            // An unknown name leaves the option empty, which would otherwise mean the machine's
            // default. Throwing turns it into a command-line error instead.
            o->rng = parseRngType(name);
            if (!o->rng) throw CLI::ValidationError("--rng", "unknown generator '" + name + "'");
        },
        "Generator: ZeltRandom, TarnRandom or MersenneTwister (default: the machine's)");
    app.add_option("--machine", o->machine, "Machine file to simulate")
        ->check(CLI::ExistingFile)
        ->capture_default_str();
    app.add_option("--data", o->dataDir,
                   "Data folder of --play (its stored balance); default: a throwaway one");
    // The counts are read when the verb runs, since nothing has been parsed yet during setup. They
    // are needed because spins has a default, so its value alone cannot tell whether the user gave
    // it. The option objects belong to the app, which must still exist at that point.
    return [o, spins, play] { return runSlots(*o, spins->count() > 0, play->count() > 0); };
}

int simulateMachine(const std::string& path, int64_t spins, std::optional<uint64_t> seed,
                    std::optional<RNGType> rng) {
    MachineLoadResult loaded = loadMachineFile(path);
    if (!loaded.machine) {
        std::fprintf(stderr, "korvo-sim slots: the machine %s is refused:\n", path.c_str());
        for (const auto& e : loaded.errors) std::fprintf(stderr, "  %s\n", e.c_str());
        return 1;
    }
    // Refers into the load result, so that result has to stay alive until the report is printed.
    const SlotMachineDef& machine = *loaded.machine;
    const RNGType type = rng.value_or(machine.rngType);
    SlotEvaluator evaluator(machine);
    SlotRandom random(type, seed.value_or(1));
    std::string generator = std::string(rngTypeName(type));
    // The header names what is needed to repeat the run. The other generators always start from a
    // seed, 1 if none was given. The Mersenne Twister has a fixed key, which a given seed extends
    // through the same call the scenes use, so the text must tell the two cases apart.
    if (type != RNGType::MersenneTwister) {
        generator += fmt::format(", seed {}", seed.value_or(1));
    } else if (seed) {
        random.keyMersenneTwister(*seed);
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
    // On a terminal a single line is rewritten in place and ended only when all spins are done.
    // Written to a file or pipe, a line appears only when a new tenth is reached; lastTenth starts
    // at -1 so that the first call prints too.
    auto progress = [&](int64_t done, int64_t total) {
        // Multiplied before dividing because this is integer division: 50,000 of 200,000 gives
        // 500,000 / 200,000 = 2, shown as 20 %. Dividing first would give 0 until the very end.
        // The total must not be zero.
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
    // Uses the steady clock, so a change of the system time during a long run does not distort the
    // result. The time includes writing the progress lines.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printReport(machine, report, seconds);
    return 0;
}

}  // namespace

KORVO_SIM_VERB(
    {"slots", "the slot machine: simulate its return to player, or --play spins through its scenes",
     setupSlots, 30});
