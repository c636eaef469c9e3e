// korvo-sim balance: many bot matches (one client on an autopilot plus bots, on the
// in-process service, as a guest) and what they say about the weapons and the modes. Match
// i plays with seed S+i and a mode and map drawn from that seed, so every match is the same
// whichever job plays it: --jobs J forks J workers that each play every J-th match and hand
// back one line of figures per match (balance_lab), and the tables are the same for every J.
// Progress goes to stderr; the tables to stdout, and with --csv to DIR/weapons.csv and
// DIR/modes.csv.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "apps/sim/balance_lab.h"
#include "apps/sim/verbs.h"
#include "core/kx_game_data.h"
#include "game/map_loader.h"
#include "platform/engine/world.h"

namespace {

using sim::balance::MatchFigures;
using sim::balance::MatchPlan;

// Plays a batch of bot matches in forked workers and turns their figures into tables. checkOffer
// first tests the arguments against the game data and builds the Offer; the workers inherit it
// through fork, and planOf derives each match from it and the index alone. Every worker writes
// text lines into its own pipe, and runBalance collects them with select, waits for the processes
// and sorts by index before making the tables. One failed match fails the whole run, with no
// tables printed.
struct BalanceArgs {
    int matches = 20;
    std::uint64_t seed = 1;
    int jobs = 1;
    std::string modes = "TDM,FFA,GR";
    std::string maps = "Yard,Outpost";
    int size = 16;
    int time = 300;
    std::string csv;
};

int usage(const std::string& text) { return sim::usageError("balance", text); }

// Empty parts are dropped and spaces are kept: "TDM,,FFA," gives TDM and FFA, but "TDM, FFA" gives
// a second name that starts with a space.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');)
        if (!part.empty()) out.push_back(part);
    return out;
}

// What the game data offers: the modes asked for with bots and the size, the maps made for
// each; a usage error naming what does not fit.
struct Offer {
    // modes, mapsOf and goalOf run in parallel: planOf draws one index and uses it in all three.
    std::vector<GameMode> modes;
    std::vector<std::vector<std::string>> mapsOf;  // per mode
    std::vector<int> goalOf;
    std::vector<std::string> weaponOrder;
};
// Returns 0 with the offer filled, or the usage error's code at the first argument that does not
// fit.
int checkOffer(const BalanceArgs& a, Offer& offer) {
    engine::World probe(engine::WorldOptions::ForTest("sim-balance-options", a.seed));
    engine::World::Scope scope(probe);
    const kx_GameData* data = kx_GameData::Instance();
    if (!data) return usage("the game data does not load");
    for (const kx_GunInfo& w : data->AllWeapons) offer.weaponOrder.push_back(w.Name);
    std::vector<std::string> maps = split(a.maps);
    if (maps.empty()) return usage("--maps names no map");
    std::vector<std::pair<std::string, std::vector<std::string>>> loaded;  // name, its modes
    for (const std::string& m : maps) {
        const kx_GameData::SceneInfo* scene = nullptr;
        // Collects the known map names for the error message while the loop looks for the one
        // asked for.
        std::string all;
        for (const auto& s : data->AllScenes) {
            all += (all.empty() ? "" : ", ") + s.RealSceneName;
            if (s.RealSceneName == m) scene = &s;
        }
        if (!scene) return usage("no map '" + m + "' (maps: " + all + ")");
        game::MapLoadResult map = game::LoadMapFile(probe.assetsDir(), m);
        // A map that does not load, or that lists no modes, gets an empty list here, which the fit
        // test below takes as made for every mode.
        loaded.emplace_back(m, map ? map.map->gameModes : std::vector<std::string>{});
    }
    std::vector<std::string> modes = split(a.modes);
    if (modes.empty()) return usage("--modes names no mode");
    for (const std::string& name : modes) {
        const auto mode = parseEnum<GameMode>(name);
        const GameModeSettings* settings = nullptr;
        // A name that parses to no mode leaves settings null, so it ends in the same error as a
        // mode the game data lacks.
        for (const auto& s : data->gameModes)
            if (mode && s.gameMode == *mode) settings = &s;
        if (!settings) return usage("no mode '" + name + "' (modes: TDM, FFA, GR)");
        if (!settings->supportBots)
            return usage(settings->ModeName + " has no bots, and the lab plays with bots");
        if (std::find(settings->maxPlayers.begin(), settings->maxPlayers.end(), a.size) ==
            settings->maxPlayers.end()) {
            std::string sizes;
            for (int n : settings->maxPlayers)
                sizes += (sizes.empty() ? "" : ", ") + std::to_string(n);
            return usage("--size " + std::to_string(a.size) + " is not one of " + name + "'s (" +
                         sizes + ")");
        }
        std::vector<std::string> fit;
        for (const auto& [m, its] : loaded)
            if (its.empty() || std::find(its.begin(), its.end(), name) != its.end())
                fit.push_back(m);
        if (fit.empty()) return usage("none of the maps is made for " + name);
        // A mode named twice is entered twice, which doubles its share of the draw: "TDM,TDM,FFA"
        // gives TDM two chances in three.
        offer.modes.push_back(*mode);
        offer.mapsOf.push_back(fit);
        offer.goalOf.push_back(
            settings->GameGoalsOptions.empty() ? 50 : settings->GameGoalsOptions.front());
    }
    return 0;
}

// Depends on nothing but its arguments, which is what lets any worker play any match. With seed
// 100, match 3 gets seed 103, the same plan as match 0 of a run with seed 103 and the same
// options.
MatchPlan planOf(const BalanceArgs& a, const Offer& offer, int i) {
    MatchPlan p;
    p.index = i;
    p.seed = a.seed + static_cast<std::uint64_t>(i);
    std::mt19937_64 rng(p.seed);
    // The mode takes the first number and the map the second; swapping or adding a draw would
    // change the matches that existing seeds stand for.
    const std::size_t m = rng() % offer.modes.size();
    p.mode = offer.modes[m];
    p.map = offer.mapsOf[m][rng() % offer.mapsOf[m].size()];
    p.goal = offer.goalOf[m];
    p.size = a.size;
    p.time = a.time;
    return p;
}

// "[########............] 412/1000 matches  3.1/s  ETA 03:10", redrawn in place on a
// terminal, one line per tenth otherwise.
class Progress {
  public:
    explicit Progress(int total) : total_(total), tty_(::isatty(2) == 1) {}
    void Done(int done) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Off a terminal a line appears when the tenth changes: with 1000 matches at 1, 100, 200
        // and so on. Starting lastTenth_ at -1 lets the first match print.
        const int tenth = done * 10 / std::max(1, total_);
        if (!tty_ && tenth == lastTenth_ && done != total_) return;
        lastTenth_ = tenth;
        const double rate = seconds > 0 ? done / seconds : 0;
        // At 412 of 1000 and 3.1 a second, the 588 left take about 190 seconds, shown as 03:10;
        // the bar gets 412 * 20 / 1000 = 8 marks.
        const long eta = rate > 0 ? std::lround((total_ - done) / rate) : 0;
        std::string bar(20, '.');
        std::fill_n(bar.begin(), done * 20 / std::max(1, total_), '#');
        std::fprintf(stderr, "%s[%s] %d/%d matches  %.1f/s  ETA %02ld:%02ld%s", tty_ ? "\r" : "",
                     bar.c_str(), done, total_, rate, eta / 60, eta % 60,
                     tty_ && done != total_ ? "" : "\n");
        std::fflush(stderr);
    }

  private:
    int total_;
    bool tty_;
    int lastTenth_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Plays the matches of worker `job` (every jobs-th from it) and writes a line per match to
// `fd`: "ok FIGURES" or "error TEXT".
void work(const BalanceArgs& a, const Offer& offer, int job, int fd) {
    // With 4 jobs and 10 matches, worker 1 plays matches 1, 5 and 9; the strides of the workers do
    // not overlap and together cover every index.
    for (int i = job; i < a.matches; i += a.jobs) {
        std::string error;
        const auto figures = sim::balance::PlayMatch(planOf(a, offer, i), error);
        std::string line = figures ? "ok " + figures->Serialize() : "error " + error;
        line += '\n';
        // write may accept just part of the line, so the rest is sent from where it stopped.
        for (std::size_t at = 0; at < line.size();) {
            const ssize_t n = ::write(fd, line.data() + at, line.size() - at);
            // The worker gives up here and still exits with 0; the parent notices by the count of
            // matches that reported.
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }
}

int runBalance(const BalanceArgs& a) {
    Offer offer;
    if (int rc = checkOffer(a, offer)) return rc;
    if (!a.csv.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(a.csv, ec);
        if (ec) return usage("--csv " + a.csv + ": " + ec.message());
    }
    // A forked child gets a copy of the stdout buffer, so text still waiting in it could otherwise
    // come out twice.
    std::fflush(stdout);
    std::vector<MatchFigures> done;
    std::string failure;
    Progress progress(a.matches);
    // Handles one complete line. Just the first failure is kept, and reading goes on after it so
    // that the workers can finish writing. An "ok" line that does not parse counts as a failure
    // too.
    auto take = [&](const std::string& line) {
        if (line.rfind("ok ", 0) == 0) {
            if (auto m = MatchFigures::Parse(line.substr(3))) {
                done.push_back(std::move(*m));
                progress.Done(static_cast<int>(done.size()));
                return;
            }
        }
        if (failure.empty())
            failure = line.rfind("error ", 0) == 0 ? line.substr(6) : "a worker's line: " + line;
    };
    // No worker is started without a match. The stride in work() stays a.jobs: 8 jobs for 3
    // matches make three workers, which play matches 0, 1 and 2.
    const int jobs = std::min(a.jobs, a.matches);
    std::vector<pid_t> workers;
    std::vector<int> pipes;
    for (int j = 0; j < jobs; ++j) {
        int fds[2];
        if (::pipe(fds) != 0) return sim::runFailed("balance", "cannot make a pipe");
        const pid_t pid = ::fork();
        if (pid < 0) return sim::runFailed("balance", "cannot start a worker");
        if (pid == 0) {
            ::close(fds[0]);
            // The child inherits the read ends of the earlier workers' pipes and has no use for
            // them.
            for (int fd : pipes) ::close(fd);
            work(a, offer, j, fds[1]);
            ::close(fds[1]);
            // Leaves without running the exit handlers and static destructors copied from the
            // parent, and without flushing its copied buffers.
            std::_Exit(0);
        }
        ::close(fds[1]);
        // The parent has just closed its copy of the write end, before the next fork. The worker
        // is then the sole writer, and its exit shows up as end of file.
        workers.push_back(pid);
        pipes.push_back(fds[0]);
    }
    // Read every worker's lines as they come.
    std::vector<std::string> partial(pipes.size());
    // partial, open and pipes share the worker's index.
    std::vector<bool> open(pipes.size(), true);
    for (std::size_t left = pipes.size(); left > 0;) {
        // select overwrites the set with the ready descriptors, so it is filled again on each pass
        // from the pipes still open.
        fd_set set;
        FD_ZERO(&set);
        int top = 0;
        for (std::size_t k = 0; k < pipes.size(); ++k)
            if (open[k]) {
                FD_SET(pipes[k], &set);
                top = std::max(top, pipes[k]);
            }
        // After an error the set cannot be relied on, so it is built anew.
        if (::select(top + 1, &set, nullptr, nullptr, nullptr) < 0) continue;
        for (std::size_t k = 0; k < pipes.size(); ++k) {
            if (!open[k] || !FD_ISSET(pipes[k], &set)) continue;
            char buf[4096];
            const ssize_t n = ::read(pipes[k], buf, sizeof buf);
            // End of file or a read error retires this pipe; the outer loop ends when none is
            // left.
            if (n <= 0) {
                open[k] = false;
                ::close(pipes[k]);
                --left;
                continue;
            }
            partial[k].append(buf, static_cast<std::size_t>(n));
            // A read can end in the middle of a line: from "ok A", a newline and "ok B", the first
            // goes to take() and "ok B" waits for its own newline. Text left without one when the
            // pipe ends is not taken, so its match counts as missing.
            for (std::size_t nl; (nl = partial[k].find('\n')) != std::string::npos;) {
                take(partial[k].substr(0, nl));
                partial[k].erase(0, nl + 1);
            }
        }
    }
    // Runs after all pipes have ended, so the wait does not hold up a worker that is still
    // writing. An error a worker reported itself goes before the general message.
    for (pid_t pid : workers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if ((!WIFEXITED(status) || WEXITSTATUS(status) != 0) && failure.empty())
            failure = "a worker ended abnormally";
    }
    if (!failure.empty()) return sim::runFailed("balance", failure);
    if (static_cast<int>(done.size()) != a.matches)
        return sim::runFailed("balance", std::to_string(a.matches - static_cast<int>(done.size())) +
                                             " matches did not report");
    // Lines arrive in an order that depends on timing and the number of jobs; sorting by index
    // gives MakeTables the same input each time.
    std::sort(done.begin(), done.end(),
              [](const MatchFigures& x, const MatchFigures& y) { return x.index < y.index; });
    const sim::balance::Tables t = sim::balance::MakeTables(done, offer.weaponOrder);
    // The last seed is the first plus matches - 1: 20 matches from seed 1 cover 1 to 20.
    std::printf("%d matches, seeds %llu to %llu, size %d, time %d s\n", a.matches,
                static_cast<unsigned long long>(a.seed),
                static_cast<unsigned long long>(a.seed + a.matches - 1), a.size, a.time);
    std::printf(
        "\nper weapon (* kills per minute held outside half to one and a half times the "
        "median)\n");
    for (const auto& row : t.weaponRows) std::printf("%s\n", row.c_str());
    std::printf("\nper mode\n");
    for (const auto& row : t.modeRows) std::printf("%s\n", row.c_str());
    if (!a.csv.empty()) {
        for (const auto& [file, lines] :
             {std::pair{"weapons.csv", &t.weaponCsv}, std::pair{"modes.csv", &t.modeCsv}}) {
            std::ofstream out(std::filesystem::path(a.csv) / file);
            for (const auto& l : *lines) out << l << '\n';
            // The stream keeps its error state, so one test after the loop catches both a file
            // that did not open and an insertion that failed.
            if (!out) return sim::runFailed("balance", "cannot write " + a.csv + "/" + file);
        }
        // Goes to stderr, so stdout is the same with and without --csv.
        std::fprintf(stderr, "korvo-sim balance: tables written to %s\n", a.csv.c_str());
    }
    return 0;
}

// The options write into the fields of the shared BalanceArgs when the command line is parsed,
// after this function has returned; the returned callable shares ownership and carries the values
// to the run.
sim::VerbRun setupBalance(CLI::App& app) {
    auto a = std::make_shared<BalanceArgs>();
    app.add_option("--matches", a->matches, "How many matches")
        ->check(sim::kPositive)
        ->capture_default_str();
    app.add_option("--seed", a->seed, "Match i plays with seed S+i")
        ->check(sim::kWhole)
        ->capture_default_str();
    app.add_option("--jobs", a->jobs, "Worker processes (the tables are the same for any)")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    app.add_option("--modes", a->modes, "Modes to draw from, with bots: TDM, FFA, GR")
        ->capture_default_str();
    app.add_option("--maps", a->maps, "Maps to draw from (those made for the mode)")
        ->capture_default_str();
    app.add_option("--size", a->size, "The room's size (one of every mode's)")
        ->check(sim::kPositive)
        ->capture_default_str();
    app.add_option("--time", a->time, "Seconds of a match")
        ->check(CLI::Range(10, 3600))
        ->capture_default_str();
    app.add_option("--csv", a->csv, "Also write weapons.csv and modes.csv into this folder");
    return [a] { return runBalance(*a); };
}

}  // namespace

KORVO_SIM_VERB({"balance",
                "many bot matches; kills, accuracy and kill rates per weapon and per mode "
                "[--matches N] [--seed S] [--jobs J] [--modes TDM,FFA,GR] [--maps A,B] "
                "[--size 16] [--time 300] [--csv DIR]",
                setupBalance, -1});
