// korvo-sim match: N clients play one match of a mode by script (kills through the game's
// damage path) on the in-process room service or a korvo-roomd. It prints what the players
// saw, stamped with match time and how many clients showed it, and the verdict; the exit
// status is 1 when the clients disagree. The scenarios (vote, afk, forged, latejoin) are in
// match_scripts, the checker in match_agreement; the weapons scenario is the game's own
// (game/weapons_scenario).
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

#include "apps/sim/match_agreement.h"
#include "apps/sim/match_bots.h"
#include "apps/sim/match_scripts.h"
#include "apps/sim/match_table.h"
#include "apps/sim/verbs.h"
#include "game/weapons_scenario.h"

namespace {

using sim::match::AgreementChecker;
using sim::match::MatchOptions;
using sim::match::MatchTable;

struct MatchArgs {
    std::string mode = "TDM";
    int clients = 4;
    int goal = 3;
    int time = 120;
    std::string style = "one";
    std::uint64_t seed = 7;
    std::string scenario;
    std::string server;
    bool bots = false;
    int size = 16;
    std::vector<std::string> leaves, lateJoins;
};

void print(const AgreementChecker& checker) {
    const auto& all = checker.observations();
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::string line = AgreementChecker::Stamp(all[i].matchTime) + " " + all[i].text;
        // A kill and the score it made read as one line.
        if (all[i].text.rfind("feed: ", 0) == 0 && i + 1 < all.size() &&
            all[i + 1].text.rfind("score: ", 0) == 0 &&
            all[i + 1].matchTime - all[i].matchTime < 1.0) {
            line += "    " + all[i + 1].text;
            ++i;
        }
        std::printf("%s\n", line.c_str());
    }
}

// The weapons on the Yard: Ann and Dee against Ben and Cid, its own script and room.
int runWeapons(const MatchArgs& a) {
    game::WeaponsScenarioOptions o;
    o.seed = a.seed;
    o.server = a.server;
    o.print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    return game::RunWeaponsScenario(o) ? 0 : 1;
}

int runMatch(const MatchArgs& a) {
    if (a.scenario == "weapons") return runWeapons(a);
    MatchOptions o;
    if (auto m = parseEnum<GameMode>(a.mode); m && (*m == GameMode::TDM || *m == GameMode::FFA ||
                                                    *m == GameMode::GR || *m == GameMode::CTF))
        o.mode = *m;
    else
        return sim::usageError("match", "--mode takes TDM, FFA, GR or CTF, not '" + a.mode + "'");
    if (a.clients < 2 || a.clients > 16) return sim::usageError("match", "--clients takes 2 to 16");
    if (o.mode == GameMode::CTF && a.clients < 4)
        return sim::usageError("match",
                               "capture the flag waits for 4 players: --clients 4 or more");
    o.clients = a.clients;
    o.goal = a.goal;
    o.time = a.time;
    o.style = a.style == "rounds" ? RoundStyle::Rounds : RoundStyle::OneMacht;
    o.seed = a.seed;
    o.scenario = a.scenario;
    o.server = a.server;
    auto script = sim::match::MakeScript(o.scenario);
    if (!script) return sim::usageError("match", "no scenario '" + o.scenario + "'");
    if (a.size < 1 || a.size > 16) return sim::usageError("match", "--size takes 1 to 16");
    if (a.size < a.clients)
        return sim::usageError("match", "--size " + std::to_string(a.size) + " holds fewer than " +
                                            std::to_string(a.clients) + " clients");
    o.size = a.size;
    o.bots = a.bots;
    if (o.bots && o.mode == GameMode::CTF)
        return sim::usageError("match", "capture the flag has no bots");
    sim::match::BotRun run;
    run.forged = o.scenario == "forged";
    for (const auto& [texts, out, what] : {std::tuple{&a.leaves, &run.leaves, "--leave"},
                                           std::tuple{&a.lateJoins, &run.lateJoins, "--late-join"}})
        for (const std::string& text : *texts) {
            auto timed = sim::match::ParseTimed(text);
            if (!timed || timed->client >= o.clients)
                return sim::usageError("match",
                                       std::string(what) + " takes I@SEC with I from 1 to " +
                                           std::to_string(o.clients) + ", not '" + text + "'");
            out->push_back(*timed);
        }
    for (const sim::match::Timed& j : run.lateJoins)
        if (j.client < o.clients - static_cast<int>(run.lateJoins.size()))
            return sim::usageError("match", "--late-join takes the last clients: " +
                                                std::to_string(j.client + 1) + " is not one");
    sim::match::BotsScript* bots = nullptr;
    if (o.bots || !run.leaves.empty() || !run.lateJoins.empty()) {
        auto wrapped = std::make_unique<sim::match::BotsScript>(std::move(script), run);
        if (o.bots) bots = wrapped.get();
        script = std::move(wrapped);
    }
    if (o.scenario == "vote" && o.clients < 3)
        return sim::usageError("match", "a vote needs 3 clients or more");

    MatchTable table(o);
    AgreementChecker checker;
    std::printf("%s\n", checker.Header(table).c_str());
    const int first = o.clients - script->HeldBack();
    for (int i = 0; i < first; ++i)
        table.Add(sim::match::ClientNames()[static_cast<std::size_t>(i)]);
    for (int i = 0; i < first; ++i) {
        std::string error;
        if (!table.Enter(table.client(static_cast<std::size_t>(i)), error))
            return sim::runFailed("match", error);
    }
    script->Begin(table);
    // The round, the after-round countdown and the summary, with time to spare.
    const double limit = table.time() + o.time * (o.style == RoundStyle::Rounds ? o.rounds : 1) +
                         60.0 + (o.mode == GameMode::CTF ? 20.0 : 0.0);
    while (!script->Done(table) && table.time() < limit) {
        table.Step();
        script->Frame(table);
        checker.Sample(table);
    }
    const bool finished = script->Done(table);
    checker.Finish(table, script->lines());
    print(checker);
    for (const auto& s : checker.summaries()) std::printf("%s\n", s.c_str());
    std::printf("%s%s\n", checker.Verdict(table).c_str(),
                bots ? (" " + bots->Verdict()).c_str() : "");
    if (!finished) return sim::runFailed("match", "the match did not end in time");
    if (!script->failure.empty()) return sim::runFailed("match", script->failure);
    return checker.agree() && (!bots || bots->ok()) ? 0 : 1;
}

sim::VerbRun setupMatch(CLI::App& app) {
    auto a = std::make_shared<MatchArgs>();
    app.add_option("--mode", a->mode, "TDM, FFA, GR or CTF")->capture_default_str();
    app.add_option("--clients", a->clients, "How many clients play (2 to 16)")
        ->check(sim::kPositive)
        ->capture_default_str();
    app.add_option("--goal", a->goal, "Kills or captures to win")
        ->check(sim::kPositive)
        ->capture_default_str();
    app.add_option("--time", a->time, "Seconds of a round")
        ->check(sim::kPositive)
        ->capture_default_str();
    app.add_option("--style", a->style, "one (one match) or rounds")
        ->check(CLI::IsMember({"one", "rounds"}))
        ->capture_default_str();
    app.add_option("--seed", a->seed, "Seed of the clients and the script")
        ->check(sim::kWhole)
        ->capture_default_str();
    app.add_option("--scenario", a->scenario, "vote, afk, forged, latejoin or weapons")
        ->check(CLI::IsMember({"vote", "afk", "forged", "latejoin", "weapons"}));
    app.add_flag("--bots", a->bots, "Fill the room's free slots with bots (\"rWb\")");
    app.add_option("--size", a->size, "The room's size, players and bots (1 to 16)")
        ->check(sim::kPositive)
        ->capture_default_str();
    app.add_option("--leave", a->leaves,
                   "I@SEC: client I leaves SEC seconds into the match "
                   "(client 1 is the master); repeatable");
    app.add_option("--late-join", a->lateJoins,
                   "I@SEC: client I (one of the last) joins SEC seconds into the match; "
                   "repeatable");
    app.add_option(
        "--server", a->server,
        "A running korvo-roomd's HOST:PORT (default: the in-process service; real time)");
    return [a] { return runMatch(*a); };
}

}  // namespace

KORVO_SIM_VERB(
    {"match",
     "clients play a match by script; what they saw and whether they agree [--mode "
     "TDM|FFA|GR|CTF] [--clients N] [--goal G] [--time S] [--style one|rounds] [--seed S] "
     "[--scenario vote|afk|forged|latejoin|weapons] [--bots] [--size M] [--leave I@SEC] "
     "[--late-join I@SEC] [--server HOST:PORT]",
     setupMatch, 30});
