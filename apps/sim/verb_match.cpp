// korvo-sim match: a room of clients (one World each) through the game. By default the whole
// way: the sign-in against an account backend, the lobby's form, the waiting room, the map
// with every player on an autopilot and the free slots filled with bots, the summary, and
// the statistics the account saved, read back at a second sign-in (match_flow). `--start
// map` keeps the shortcut: the clients join a room directly and a script plays the kills
// through the game's damage path (match_table, match_scripts). Both print what the players
// saw, stamped with match time and how many clients showed it, and the verdict
// (match_agreement); the exit status is 1 when the clients disagree or a step failed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "apps/sim/input_script.h"
#include "apps/sim/match_agreement.h"
#include "apps/sim/match_bots.h"
#include "apps/sim/match_flow.h"
#include "apps/sim/match_pilots.h"
#include "apps/sim/match_scripts.h"
#include "apps/sim/match_table.h"
#include "apps/sim/run_backend.h"
#include "apps/sim/verbs.h"
#include "core/kx_game_data.h"
#include "game/map_loader.h"
#include "game/weapons_scenario.h"
#include "match/kx_match_time_manager.h"
#include "match/match_probe.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace {

using sim::match::AgreementChecker;
using sim::match::FlowOptions;
using sim::match::MatchOptions;
using sim::match::MatchTable;

// Turns the command line into one simulated match and an exit status. setupMatch binds the options
// to a shared MatchArgs; runMatch then checks them, copies them into MatchOptions and has
// checkAgainstGameData settle what depends on the mode and the map. From there runShortcut or
// runWholeWay builds a script with scriptFor, seats the clients at a MatchTable and hands both to
// a MatchRun, which steps the frames and gives the verdict. MatchRun holds references, so the
// table and the script have to be created before it and outlive it. A refused option returns
// through usage, a failed step through runFailed.
struct MatchArgs {
    std::string start = "login";
    std::string mode = "TDM";
    std::string map = "Yard";
    int clients = 4;
    int goal = 3;
    // Seconds of a round. This default and those of goal and size count with --start map; the
    // whole way replaces them with a value from the mode's form unless the option was typed.
    int time = 120;
    int size = 16;
    std::string style = "one";
    std::uint64_t seed = 7;
    std::string scenario;
    // Empty means the in-process room service, which is also the case where the link options
    // latency, jitter and loss are accepted.
    std::string server;
    // Three cases: empty starts an account backend for the run, "none" plays as guests, and
    // anything else is the base address of a running one.
    std::string backend;
    std::string joinMethod = "waiting";
    std::string password;
    std::string joinRoom;
    int fps = 30;
    int latency = 5, jitter = 0;
    double loss = 0;
    int touch = 0;
    // Counted from 1 as the user types it; runWholeWay subtracts 1 to get the index in the table.
    int observer = 1;
    bool bots = false;
    bool strict = false;
    bool quiet = false;
    std::vector<std::string> leaves, lateJoins, scripts;
    // Whether an option was given (the whole way takes the form's defaults otherwise).
    CLI::Option *goalGiven = nullptr, *timeGiven = nullptr, *sizeGiven = nullptr,
                *botsGiven = nullptr;
};

// Hands back the exit status, so a check can end the run with a single return.
int usage(const std::string& text) { return sim::usageError("match", text); }

std::string lowered(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, and a byte
    // above 127 is negative where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string listOf(const std::vector<int>& values) {
    std::string out;
    // The separator goes before every value but the first, so {8, 16} gives "8, 16" and an empty
    // list gives an empty string.
    for (int v : values) out += (out.empty() ? "" : ", ") + std::to_string(v);
    return out;
}

void print(const AgreementChecker& checker, bool quiet) {
    if (quiet) return;
    const auto& all = checker.observations();
    // An index loop rather than a range loop, because a merged pair uses up two observations. A
    // feed line at 12.3 s followed by a score at 12.9 s prints as one line with the feed's stamp;
    // a score at 13.5 s is 1.2 s later and gets its own line.
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::string line = AgreementChecker::Stamp(all[i].matchTime) + " " + all[i].text;
        // A kill and the score it made read as one line.
        if (all[i].text.rfind("feed: ", 0) == 0 && i + 1 < all.size() &&
            all[i + 1].text.rfind("score: ", 0) == 0 &&
            all[i + 1].matchTime - all[i].matchTime < 1.0) {
            line += "    " + all[i + 1].text;
            // Steps over the score that was just appended, or it would be printed a second time.
            ++i;
        }
        std::printf("%s\n", line.c_str());
    }
}

// The weapons on the Yard: Ann and Dee against Ben and Cid, its own script and room.
int runWeapons(const MatchArgs& a) {
    // The seed and the server are all this scenario takes from the command line. runMatch branches
    // here before its other checks, so the mode, the client count and the rest are neither checked
    // nor used.
    game::WeaponsScenarioOptions o;
    o.seed = a.seed;
    o.server = a.server;
    o.print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    return game::RunWeaponsScenario(o) ? 0 : 1;
}

// What the authored game data offers a room of the mode on the map, checked before any
// client starts: a wrong choice is a usage error listing what there is.
int checkAgainstGameData(const MatchArgs& a, MatchOptions& o, bool wholeWay) {
    // A throwaway World to load the game data and find the assets in. It ends with this function,
    // so what the run needs later is written into o.
    engine::World probe(engine::WorldOptions::ForTest("sim-match-options", a.seed));
    engine::World::Scope scope(probe);
    const kx_GameData* data = kx_GameData::Instance();
    if (!data) return usage("the game data does not load");
    const GameModeSettings* mode = nullptr;
    for (const auto& m : data->gameModes)
        if (m.gameMode == o.mode) mode = &m;
    if (!mode) return usage("the game data has no mode " + std::string(enumName(o.mode)));
    // The map, in any case, and whether it is made for the mode.
    std::string maps;
    const kx_GameData::SceneInfo* scene = nullptr;
    // The loop goes through the whole list even after a match, because the names gathered in maps
    // are needed if nothing matches.
    for (const auto& s : data->AllScenes) {
        maps += (maps.empty() ? "" : ", ") + s.RealSceneName;
        if (lowered(s.RealSceneName) == lowered(a.map)) scene = &s;
    }
    if (!scene) return usage("no map '" + a.map + "' (maps: " + maps + ")");
    // From here on the map goes by its authored spelling, so --map yard runs as Yard. This is also
    // where o.map gets the user's choice; runMatch does not copy it.
    o.map = scene->RealSceneName;
    // A map is refused here when it loads, lists modes and leaves this one out. An empty list
    // counts as no restriction.
    game::MapLoadResult loaded = game::LoadMapFile(probe.assetsDir(), o.map);
    if (loaded && !loaded.map->gameModes.empty() &&
        std::find(loaded.map->gameModes.begin(), loaded.map->gameModes.end(),
                  std::string(enumName(o.mode))) == loaded.map->gameModes.end())
        return usage("the map " + o.map + " is not made for " + std::string(enumName(o.mode)));
    // Bots fill the free slots when the mode has them; asked for in a mode without them,
    // the room plays without.
    if (wholeWay) {
        // On the whole way the mode decides about bots, whatever --bots says; the flag just brings
        // the notice below when the mode has none.
        o.bots = mode->supportBots;
        if (a.bots && !mode->supportBots)
            std::fprintf(stderr, "korvo-sim match: %s has no bots; the room plays without\n",
                         mode->ModeName.c_str());
    }
    // The shortcut may take any goal and time, so the form's lists are not consulted. Its size is
    // checked in runShortcut instead.
    if (!wholeWay) return 0;
    // The creation form offers these: the run takes the form's first unless told.
    auto pick = [&](const char* what, const std::vector<int>& offered, const CLI::Option* given,
                    int& value, int preferred) -> int {
        if (offered.empty()) return usage(std::string("the mode offers no ") + what);
        // The count tells a typed value from a default. The value alone cannot, since MatchArgs
        // fills in numbers of its own.
        if (!given || given->count() == 0) {
            value = std::find(offered.begin(), offered.end(), preferred) != offered.end()
                        ? preferred
                        : offered.front();
            return 0;
        }
        if (std::find(offered.begin(), offered.end(), value) == offered.end())
            return usage(std::string("--") + what + " " + std::to_string(value) +
                         " is not one of " + std::string(enumName(o.mode)) + "'s (" +
                         listOf(offered) + ")");
        return 0;
    };
    if (int rc = pick("size", mode->maxPlayers, a.sizeGiven, o.size, 16)) return rc;
    // The test for an empty list guards front(), which is undefined on an empty vector. Arguments
    // are evaluated before pick gets to run its own check.
    if (int rc = pick("time", mode->timeLimits, a.timeGiven, o.time,
                      mode->timeLimits.empty() ? 0 : mode->timeLimits.front()))
        return rc;
    if (int rc = pick("goal", mode->GameGoalsOptions, a.goalGiven, o.goal,
                      mode->GameGoalsOptions.empty() ? 0 : mode->GameGoalsOptions.front()))
        return rc;
    // Has to follow the size pick, which may just have changed o.size: ten clients and a form
    // offering {4, 8} end up with size 4 and are refused here.
    if (o.size < o.clients)
        return usage("--size " + std::to_string(o.size) + " holds fewer than " +
                     std::to_string(o.clients) + " clients");
    // Too few clients is acceptable when bots can make up the number, otherwise the room would
    // wait for players who never come.
    if (o.clients < mode->RequiredPlayersToStart && !(o.bots && mode->supportBots))
        return usage(mode->ModeName + " waits for " + std::to_string(mode->RequiredPlayersToStart) +
                     " players: --clients " + std::to_string(mode->RequiredPlayersToStart) +
                     " or more");
    return 0;
}

// The room's header, stamped lines, summaries and verdict of a run that reached the map.
struct MatchRun {
    // Borrowed from the caller, like the script and args below, so a MatchRun must not outlive the
    // function that made it.
    MatchTable& table;
    sim::match::MatchScript& script;
    // Points into script when the room has bots, null otherwise. A null here means the verdict
    // says nothing about bots and does not depend on them.
    sim::match::BotsScript* bots;
    const MatchArgs& args;
    AgreementChecker checker;
    // Set at the end of Play. Until then Verdict would report the match as not over.
    bool finished = false;

    // Plays the map until the script is done (the match over on every client).
    void Play() {
        script.Begin(table);
        const MatchOptions& o = table.options();
        // The round, the after-round countdown and the summary, with time to spare.
        const double limit = table.time() +
                             o.time * (o.style == RoundStyle::Rounds ? o.rounds : 1) + 60.0 +
                             (o.mode == GameMode::CTF ? 20.0 : 0.0) + 60.0;
        while (!script.Done(table) && table.time() < limit) {
            // The order within a frame matters: the table moves, the script reacts to the new
            // state, and the checker samples last, so it sees what both did.
            table.Step();
            script.Frame(table);
            checker.Sample(table);
        }
        // Asked again because the loop also ends when the clock runs out, and the two endings get
        // different verdicts.
        finished = script.Done(table);
        checker.Finish(table, script.lines());
    }

    // Why the run stopped before the match's end: the clock, or nobody left to play it
    // (each client named with the first way out it took).
    std::string whyNotOver() {
        std::string gone;
        for (auto& c : table.clients()) {
            // One client still in a room is enough to blame the clock. The list of departures is
            // used when nobody is left there.
            if (!c->left && c->net() && c->net()->inRoom()) return "the match did not end in time";
            const std::string why = c->in([] {
                for (const ::match::ProbeEvent& e : ::match::MatchProbe::Current().events())
                    if (e.kind == ::match::ProbeKind::Left) return e.text;
                // Spelled out as std::string so that both returns give the lambda the same type.
                // An empty result means the probe holds no departure, and the name is then listed
                // without a reason.
                return std::string();
            });
            gone += (gone.empty() ? "" : ", ") + c->nick + (why.empty() ? "" : " (" + why + ")");
        }
        return "every client left the match before its end: " + gone;
    }

    // The error-level log lines of every client (--strict fails on them).
    std::string firstErrorLine() {
        // Goes in table order, so with errors in several logs it names the first client at the
        // table, not the earliest error.
        for (auto& c : table.clients())
            if (c->world->log().errorsSeen() > 0)
                return c->nick + " logged the error \"" + c->world->log().firstError() + "\"";
        return {};
    }

    // `agreed` lists what the whole way compared ("feed 181 lines, scoreboard, ...").
    int Verdict(const std::string& flowFailure, const std::string& agreed = {}) {
        // The verdict line is printed before any failure is considered, so a failed run shows it
        // as well. The failures then go by rank: match not over, script, flow, strict log errors,
        // and last the agreement itself.
        std::string line = checker.Verdict(table);
        if (!agreed.empty() && checker.agree()) {
            // When the bots' verdict opens with a bracket, substr(1) drops it so both lists share
            // one pair: "feed 9 lines" and "(slots); names" become "(feed 9 lines, slots); names".
            // Any other text follows after the closing bracket, and an empty one adds nothing.
            const std::string botsPart = bots ? bots->Verdict() : std::string();
            // "(feed 181 lines, scoreboard, team scores, winner, bot stats, slots); names ..."
            line += " (" + agreed +
                    (botsPart.rfind("(", 0) == 0 ? ", " + botsPart.substr(1)
                                                 : ")" + (botsPart.empty() ? "" : " " + botsPart));
        } else if (bots) {
            line += " " + bots->Verdict();
        }
        std::printf("%s\n", line.c_str());
        if (!finished) return sim::runFailed("match", whyNotOver());
        if (!script.failure.empty()) return sim::runFailed("match", script.failure);
        if (!flowFailure.empty()) return sim::runFailed("match", flowFailure);
        if (args.strict)
            if (std::string e = firstErrorLine(); !e.empty()) return sim::runFailed("match", e);
        // Agreement between the clients is not enough when the room has bots: their own checks
        // have to pass too.
        return checker.agree() && (!bots || bots->ok()) ? 0 : 1;
    }
};

// Wraps the scenario in the bots' part when bots, leaves or late joins are asked for.
std::unique_ptr<sim::match::MatchScript> scriptFor(const MatchArgs& a, const MatchOptions& o,
                                                   sim::match::BotsScript*& bots,
                                                   std::string& error) {
    auto script = sim::match::MakeScript(o.scenario);
    if (!script) {
        error = "no scenario '" + o.scenario + "'";
        return nullptr;
    }
    sim::match::BotRun run;
    run.forged = o.scenario == "forged";
    // Both options share one syntax, so one loop parses them, each into its own list and with its
    // own name for the error text.
    for (const auto& [texts, out, what] : {std::tuple{&a.leaves, &run.leaves, "--leave"},
                                           std::tuple{&a.lateJoins, &run.lateJoins, "--late-join"}})
        for (const std::string& text : *texts) {
            // The parsed client is an index from 0 while the user counts from 1. With 4 clients,
            // 4@30 gives index 3 and passes; 5@30 gives index 4 and is refused.
            auto timed = sim::match::ParseTimed(text);
            if (!timed || timed->client >= o.clients) {
                error = std::string(what) + " takes I@SEC with I from 1 to " +
                        std::to_string(o.clients) + ", not '" + text + "'";
                return nullptr;
            }
            out->push_back(*timed);
        }
    // Late joiners must be the tail of the list, because the callers seat clients from the front
    // and hold the rest back. With 4 clients and two late joins the limit is 2: clients 3 and 4
    // pass, client 2 has index 1 and is refused.
    for (const sim::match::Timed& j : run.lateJoins)
        if (j.client < o.clients - static_cast<int>(run.lateJoins.size())) {
            error = "--late-join takes the last clients: " + std::to_string(j.client + 1) +
                    " is not one";
            return nullptr;
        }
    // Cleared first, so that a wrapper made just for leaves or late joins leaves the caller with
    // null and no bots to judge.
    bots = nullptr;
    if (o.bots || !run.leaves.empty() || !run.lateJoins.empty()) {
        auto wrapped = std::make_unique<sim::match::BotsScript>(std::move(script), run);
        // Taken while wrapped still owns the object; after the move below wrapped is empty. The
        // object itself stays where it is, so the pointer holds for as long as the returned script
        // lives.
        if (o.bots) bots = wrapped.get();
        script = std::move(wrapped);
    }
    if (o.scenario == "vote" && o.clients < 3) {
        error = "a vote needs 3 clients or more";
        return nullptr;
    }
    return script;
}

// Plays without sign-in, lobby or backend: clients are added, enter the room and start. The exit
// status comes from MatchRun::Verdict, which gets an empty flow failure because there is no flow
// here.
int runShortcut(const MatchArgs& a, MatchOptions o) {
    if (o.bots && o.mode == GameMode::CTF) return usage("capture the flag has no bots");
    // The range has to be checked here, since checkAgainstGameData returns before it looks at
    // sizes on this path.
    if (a.size < 1 || a.size > 16) return usage("--size takes 1 to 16");
    if (a.size < a.clients)
        return usage("--size " + std::to_string(a.size) + " holds fewer than " +
                     std::to_string(a.clients) + " clients");
    sim::match::BotsScript* bots = nullptr;
    std::string error;
    auto script = scriptFor(a, o, bots, error);
    if (!script) return usage(error);

    MatchTable table(o);
    MatchRun run{table, *script, bots, a, {}};
    std::printf("%s\n", run.checker.Header(table).c_str());
    // Clients the script holds back are not seated now. With 4 clients and one held back, indexes
    // 0 to 2 are added and entered.
    const int first = o.clients - script->HeldBack();
    for (int i = 0; i < first; ++i)
        table.Add(sim::match::ClientNames()[static_cast<std::size_t>(i)]);
    // Uses the same indexes as the loop above, so the clients must have been added in order and in
    // full before anyone enters.
    for (int i = 0; i < first; ++i)
        if (!table.Enter(table.client(static_cast<std::size_t>(i)), error))
            return sim::runFailed("match", error);
    run.Play();
    print(run.checker, a.quiet);
    for (const auto& s : run.checker.summaries()) std::printf("%s\n", s.c_str());
    return run.Verdict({});
}

// Everything that can be refused as a usage error in the scripts is read first, then the backend
// starts, then the table and the flow are built, then the clients sign in and meet. Only after
// that does the match itself run, and the flow settles it afterwards.
int runWholeWay(const MatchArgs& a, MatchOptions o) {
    sim::match::BotsScript* bots = nullptr;
    std::string error;
    auto script = scriptFor(a, o, bots, error);
    if (!script) return usage(error);
    // "I=FILE": read before anyone starts, a line that does not parse is a usage error.
    std::vector<std::pair<std::size_t, std::vector<sim::match::InputAction>>> inputScripts;
    for (const std::string& given : a.scripts) {
        // Splits at the first equals sign, so a path may contain others: "2=a=b.txt" is client 2
        // and file a=b.txt.
        const std::size_t eq = given.find('=');
        // std::atoi gives 0 for text that does not start with a number, which falls below the
        // first client and is refused. It also reads "2x" as 2, which is why the digits are tested
        // separately below.
        const int client = eq == std::string::npos ? 0 : std::atoi(given.substr(0, eq).c_str());
        if (eq == std::string::npos || client < 1 || client > o.clients ||
            given.substr(0, eq).find_first_not_of("0123456789") != std::string::npos)
            return usage("--script takes I=FILE with I from 1 to " + std::to_string(o.clients) +
                         ", not '" + given + "'");
        auto actions = sim::match::ReadInputScript(given.substr(eq + 1), error);
        if (!actions) return usage("--script " + error);
        // Stored as an index from 0, the form table.client takes.
        inputScripts.emplace_back(static_cast<std::size_t>(client - 1), std::move(*actions));
    }
    // On this path the pilots and the input scripts move the players, so this is cleared before
    // run.Play begins the script.
    script->scriptedPlay = false;

    // The account backend: one started here for the run, a running one, or none.
    std::unique_ptr<sim::RunBackend> backend;
    if (a.backend.empty()) {
        sim::LocalBackendOptions bo;
        bo.folderTag = "match";
        // The in-process room service checks the backend's room tickets as korvo-roomd
        // --ticket-key would; a korvo-roomd of its own keys is not ours to set.
        bo.roomTickets = a.server.empty();
        backend = sim::RunBackend::StartLocal(bo, error);
        if (!backend) return sim::runFailed("match", error);
        std::fprintf(stderr, "korvo-sim match: account backend in-process at %s\n",
                     backend->baseUrl().c_str());
    } else if (a.backend != "none") {
        // The secret is read from the environment, not from an option. A variable that is set but
        // empty counts as missing.
        const char* secret = std::getenv("KORVO_SECRET_KEY");
        if (!secret || !*secret)
            return usage("--backend " + a.backend +
                         " needs the installation's shared secret in KORVO_SECRET_KEY");
        backend = sim::RunBackend::Remote(a.backend, secret);
    }
    // Must be in o before the table is built from it. Without a backend o keeps the key it came
    // with.
    if (backend) o.ticketKey = backend->ticketKey();

    FlowOptions fo;
    fo.start = a.start == "lobby" ? FlowOptions::Start::Lobby : FlowOptions::Start::Login;
    fo.waitingRoom = a.joinMethod == "waiting";
    fo.password = a.password;
    fo.joinRoom = a.joinRoom;
    // Cannot wrap around to a huge index, because runMatch has already refused an observer below
    // 1.
    fo.observer = static_cast<std::size_t>(a.observer - 1);
    // A lobby start plays as guests, so the flow gets no backend even if one was started above.
    // The pointer is borrowed; backend is declared earlier and therefore outlives the flow.
    fo.backend = fo.start == FlowOptions::Start::Login ? backend.get() : nullptr;

    MatchTable table(o);
    // Each line is flushed, so progress shows while the steps run even when the output goes to a
    // pipe.
    sim::match::MatchFlow flow(table, fo, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    table.setDoor(flow.MakeDoor());
    const int first = o.clients - script->HeldBack();
    for (int i = 0; i < first; ++i)
        table.Add(sim::match::ClientNames()[static_cast<std::size_t>(i)], i < a.touch);
    // Meet runs only if SignIn succeeded, and either failure leaves its reason in flow.failure().
    if (!flow.SignIn() || !flow.Meet()) return sim::runFailed("match", flow.failure());
    // The name is known once the clients have met, so it cannot be part of the options the table
    // was built from.
    table.setRoomName(flow.roomName());

    // Gets the address of script->idle rather than a copy, so changes made during play reach the
    // pilots.
    sim::match::Pilots pilots(table, &script->idle);
    // The clients whose hands are an input script, played by their own World's clock.
    std::vector<std::pair<std::size_t, sim::match::InputScriptPlayer>> players;
    for (auto& [client, actions] : inputScripts) {
        // Marks the player as scripted for the pilots, so that an autopilot and an input script do
        // not both steer it.
        pilots.scripted.insert(table.client(client).nick);
        players.emplace_back(client, sim::match::InputScriptPlayer(actions));
    }
    // Keeps the hook present at this point, after the pilots are built, so the new one can call it
    // first. It must not be empty: calling an empty std::function throws.
    const std::function<void()> hands = table.afterFrame;
    // Captures hands and players by reference, so the hook must be taken off the table before they
    // go out of scope.
    table.afterFrame = [&] {
        hands();
        for (auto& [i, player] : players) {
            MatchTable::Client& c = table.client(i);
            if (c.left) continue;
            // The return type is written out because the two returns differ, and deduction would
            // fail. No value means the client has no running match clock yet, and its script
            // waits.
            const std::optional<double> elapsed = c.in([]() -> std::optional<double> {
                const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
                if (!clock || !clock->Initialized) return std::nullopt;
                // CurrentTime counts down, so this is the time since the round began: a 120 s
                // round showing 95.5 gives 24.5.
                return static_cast<double>(clock->RoundDuration) - clock->CurrentTime;
            });
            if (elapsed) player.Play(*c.world, *elapsed);
        }
    };
    MatchRun run{table, *script, bots, a, {}};
    std::printf("%s\n", run.checker.Header(table).c_str());
    run.Play();
    // The final scoreboard as a client's screen shows it (with the team scores it last saw).
    const bool teams = o.mode != GameMode::FFA && o.mode != GameMode::GR;
    auto boardOf = [teams](MatchTable::Client& c) {
        // Null when the client never recorded a score; the board is then read without team scores,
        // as it is in the modes without teams.
        const ::match::ProbeEvent* scores =
            c.in([] { return ::match::MatchProbe::Current().last(::match::ProbeKind::Score); });
        return sim::match::ReadScoreboard(*c.world, teams && scores ? scores->text : std::string());
    };
    // Compared before flow.Settle() takes the clients onward. An unfinished match yields an empty
    // text, which makes Verdict leave out the list of what was compared.
    const std::string agreed = run.finished ? run.checker.FinalAgreement(table, boardOf) : "";
    print(run.checker, a.quiet);
    // The observer's scoreboard, as its screen shows it at the end.
    if (fo.observer < table.size() && !table.client(fo.observer).left)
        for (const auto& line : boardOf(table.client(fo.observer)))
            std::printf("%s\n", line.c_str());
    // Puts the earlier hook back, so the input scripts stop with the match and do not play on into
    // Settle.
    table.afterFrame = hands;
    std::string scriptFailure;
    // With several failed scripts the first one given on the command line is reported.
    for (auto& [i, player] : players)
        if (!player.failure().empty() && scriptFailure.empty())
            scriptFailure = table.client(i).nick + "'s script, " + player.failure();
    // Settle is tried only for a finished match, since there is no result to settle otherwise.
    const bool settled = run.finished && flow.Settle();
    // A failed input script outranks a failed settling: it lies earlier in the run.
    if (!scriptFailure.empty()) return run.Verdict(scriptFailure, agreed);
    return run.Verdict(settled || !run.finished ? std::string() : flow.failure(), agreed);
}

// Checks that need no game data come first, then o is filled from the arguments, then the mode and
// the map have their say. Nothing is started before all of these pass.
int runMatch(MatchArgs& a) {
    if (a.scenario == "weapons") return runWeapons(a);
    MatchOptions o;
    // parseEnum may know further modes, so the four that this verb plays are named one by one.
    if (auto m = parseEnum<GameMode>(a.mode); m && (*m == GameMode::TDM || *m == GameMode::FFA ||
                                                    *m == GameMode::GR || *m == GameMode::CTF))
        o.mode = *m;
    else
        return usage("--mode takes TDM, FFA, GR or CTF, not '" + a.mode + "'");
    if (a.clients < 1 || a.clients > 16) return usage("--clients takes 1 to 16");
    const bool wholeWay = a.start != "map";
    if (!wholeWay && a.clients < 2) return usage("--clients takes 2 to 16");
    // Written out here because the comparison with the mode's RequiredPlayersToStart sits in the
    // part of checkAgainstGameData that the shortcut never reaches.
    if (!wholeWay && o.mode == GameMode::CTF && a.clients < 4)
        return usage("capture the flag waits for 4 players: --clients 4 or more");
    if (a.touch > a.clients)
        return usage("--touch " + std::to_string(a.touch) + " is more than the " +
                     std::to_string(a.clients) + " clients");
    if (a.touch > 0) return usage("--touch: the autopilots do not play the touch controls yet");
    if (a.observer < 1 || a.observer > a.clients)
        return usage("--observer takes a client from 1 to " + std::to_string(a.clients));
    // The 5 and the zeros repeat the defaults in MatchArgs and stand for "not given". Changing a
    // default there without changing it here would refuse every run with --server.
    if (!a.server.empty() && (a.latency != 5 || a.jitter != 0 || a.loss != 0))
        return usage("--latency, --jitter and --loss shape the in-process service only");
    if (!a.joinRoom.empty() && !wholeWay)
        return usage("--join goes through the lobby: not with --start map");
    if (!a.scripts.empty() && !wholeWay)
        return usage("--script plays a player's hands in the whole way: not with --start map");
    if (!a.password.empty() && !wholeWay)
        return usage("--password goes through the lobby: not with --start map");
    if (a.start == "lobby" && !a.backend.empty() && a.backend != "none")
        return usage("--start lobby plays as guests: --backend is for --start login");
    o.clients = a.clients;
    o.goal = a.goal;
    o.time = a.time;
    o.size = a.size;
    // Anything but "rounds" means one match; the option's own check lets just "one" and "rounds"
    // through.
    o.style = a.style == "rounds" ? RoundStyle::Rounds : RoundStyle::OneMacht;
    o.seed = a.seed;
    o.scenario = a.scenario;
    o.server = a.server;
    o.bots = a.bots;
    o.fps = a.fps;
    // Loss is typed in per cent and handed on as a fraction, so 5 becomes 0.05. Latency and jitter
    // stay in milliseconds.
    o.conditions = {static_cast<std::uint32_t>(a.latency), static_cast<std::uint32_t>(a.jitter),
                    a.loss / 100.0};
    // Has to come after the copies above, because it overwrites map, bots, size, time and goal in
    // o and a later copy would undo that.
    if (int rc = checkAgainstGameData(a, o, wholeWay)) return rc;
    return wholeWay ? runWholeWay(a, o) : runShortcut(a, o);
}

// The options are bound to fields of a, which are filled when the command line is parsed, after
// this function has returned. The shared pointer in the returned callable keeps them alive until
// then and through the run.
sim::VerbRun setupMatch(CLI::App& app) {
    auto a = std::make_shared<MatchArgs>();
    app.add_option("--start", a->start,
                   "login: the whole way from the sign-in (default); lobby: from the lobby as "
                   "guests; map: straight into a room, kills by script")
        ->check(CLI::IsMember({"login", "lobby", "map"}))
        ->capture_default_str();
    app.add_option("--mode", a->mode, "TDM, FFA, GR or CTF")->capture_default_str();
    app.add_option("--map", a->map, "Yard or Outpost")->capture_default_str();
    app.add_option("--clients", a->clients, "How many clients play (1 to 16)")
        ->check(sim::kPositive)
        ->capture_default_str();
    // No default is shown in the help for goal, time and size, because on the whole way it depends
    // on the mode. The returned option is kept so checkAgainstGameData can ask whether it was
    // typed.
    a->goalGiven = app.add_option("--goal", a->goal,
                                  "Kills or captures to win (one of the form's; --start map: any)")
                       ->check(sim::kPositive);
    a->timeGiven = app.add_option("--time", a->time,
                                  "Seconds of a round (one of the form's; --start map: any)")
                       ->check(sim::kPositive);
    a->sizeGiven =
        app.add_option("--size", a->size, "The room's size, players and bots (one of the mode's)")
            ->check(sim::kPositive);
    app.add_option("--style", a->style, "one (one match) or rounds")
        ->check(CLI::IsMember({"one", "rounds"}))
        ->capture_default_str();
    app.add_option("--seed", a->seed, "Seed of the clients and the script")
        ->check(sim::kWhole)
        ->capture_default_str();
    app.add_option("--scenario", a->scenario, "vote, afk, forged, latejoin or weapons")
        ->check(CLI::IsMember({"vote", "afk", "forged", "latejoin", "weapons"}));
    a->botsGiven = app.add_flag("--bots", a->bots,
                                "Fill the room's free slots with bots (the whole way: whenever "
                                "the mode has them)");
    app.add_option("--join-method", a->joinMethod,
                   "waiting (the waiting room) or direct (straight to the map)")
        ->check(CLI::IsMember({"waiting", "direct"}))
        ->capture_default_str();
    app.add_option("--password", a->password, "Make the room private with this password");
    app.add_option("--join", a->joinRoom, "Join this room made elsewhere instead of creating one");
    app.add_option("--backend", a->backend,
                   "A running korvo-backend's base address (its secret in KORVO_SECRET_KEY), or "
                   "none to play as guests (default: one started for the run)")
        ->check([](const std::string& u) {
            // In CLI11 a check returns an empty string to accept a value and an error text to
            // refuse it.
            return u == "none" || u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0
                       ? std::string()
                       : std::string("wants an http:// or https:// address, or none");
        });
    app.add_option("--fps", a->fps, "Simulated frames per second")
        ->check(CLI::Range(10, 240))
        ->capture_default_str();
    app.add_option("--latency", a->latency, "One-way latency of the in-process links, ms")
        ->check(CLI::Range(0, 2000))
        ->capture_default_str();
    app.add_option("--jitter", a->jitter, "Jitter added to each message, up to this many ms")
        ->check(CLI::Range(0, 2000))
        ->capture_default_str();
    app.add_option("--loss", a->loss, "Unreliable messages lost, per cent")
        ->check(CLI::Range(0.0, 50.0))
        ->capture_default_str();
    app.add_option("--touch", a->touch, "The first K clients play on touch devices")
        ->check(sim::kWhole);
    app.add_option("--observer", a->observer,
                   "The client whose kill feed and scoreboard are read (default: the creator)")
        ->check(sim::kPositive);
    app.add_option("--leave", a->leaves,
                   "I@SEC: client I leaves SEC seconds into the match "
                   "(client 1 is the master); repeatable");
    app.add_option("--late-join", a->lateJoins,
                   "I@SEC: client I (one of the last) joins SEC seconds into the match; "
                   "repeatable");
    app.add_option("--script", a->scripts,
                   "I=FILE: client I plays a timed input script instead of the autopilot "
                   "(format in apps/sim/input_script.h); repeatable");
    app.add_flag("--strict", a->strict, "An error line in any client's log fails the run");
    app.add_flag("--quiet", a->quiet, "Leave out the stamped lines of the match");
    app.add_option(
        "--server", a->server,
        "A running korvo-roomd's HOST:PORT (default: the in-process service; real time)");
    return [a] { return runMatch(*a); };
}

}  // namespace

KORVO_SIM_VERB({"match",
                "a room of clients from sign-in to saved statistics; what they saw and whether "
                "they agree [--start login|lobby|map] [--mode TDM|FFA|GR|CTF] [--map NAME] "
                "[--clients N] [--size S] [--goal G] [--time S] [--seed S] [--server HOST:PORT] "
                "[--backend URL|none] ...",
                setupMatch, 30});
