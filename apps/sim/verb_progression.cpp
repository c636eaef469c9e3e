// korvo-sim progression: a 2v2 team deathmatch on the Yard (alice and carol against bob and
// dave, one World each) played by script for levels and kill streaks: alice's streak calls
// a spy plane, a missile strike and the helicopter, carol's a second spy plane, and dave
// forges an announcement in alice's name. Prints every notice as each client sees it, then
// a summary per player. `--server HOST:PORT` plays against a running korvo-roomd.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "core/kx_extensions_net.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "game/sim_progression.h"
#include "game/sim_room.h"
#include "platform/connections/local_services.h"
#include "platform/engine/random.h"
#include "progression/kx_level_manager.h"
#include "progression/progression_probe.h"

namespace {

using Korvo::Addon::KillStreak::AbilityType;

// Filled by the option parser and read once by runProgression; an empty server selects the
// in-process service, and the seed reaches the service, the room and the strike point alike.
struct ProgressionOptions {
    std::uint64_t seed = 1;
    std::string server;
};

// One printed notice. client is an index into room.clients(), so it serves both as the tie-breaker
// when sorting and as the way back to the nick when printing.
struct Line {
    double time;
    std::size_t client;
    std::string text;
};

// Runs the fixed script in order, moving time only through the driver. The one failure it returns
// is a room that did not fill; a missed kill is printed and the script goes on, so later steps may
// then find a streak too short.
int play(game::SimRoom& room, game::ProgressionDriver& d, std::uint64_t seed) {
    const std::vector<std::string> nicks{"alice", "bob", "carol", "dave"};
    if (!d.JoinAndSpawn(nicks, true)) return sim::runFailed("progression", "the room did not fill");
    auto kill = [&](const char* k, const char* v) {
        if (!d.Kill(k, v)) std::printf("(%s could not kill %s)\n", k, v);
    };
    kill("alice", "bob");
    kill("alice", "dave");
    kill("alice", "bob");  // the spy plane
    kill("carol", "dave");
    kill("carol", "bob");
    kill("carol", "dave");  // carol's spy plane
    d.Use("alice", AbilityType::UAV);
    d.StepFor(1.0f);
    {
        // dave announces a spy plane in alice's name.
        engine::World::Scope scope(room.find("dave")->world);
        // The scope above makes dave's World current for this send and ends with the block, so
        // later steps do not run in it. The payload names alice's actor number although dave's
        // client sends it, which is the mismatch the script wants to show.
        kx_NexoNetwork::SendDataOverNetwork(
            PropertiesKeys::KillStreakEvent,
            {{"abilityID", std::int32_t{0}},
             {"actor", net::PlayerRef{room.find("alice")->client().localActor()}}});
    }
    d.StepFor(3.5f);  // the first plane's notice has gone
    d.Use("carol", AbilityType::UAV);
    // Nothing in the script kills alice, so these four kills add to her earlier three and she
    // reaches seven with no scripted death in between.
    kill("alice", "dave");
    kill("alice", "bob");  // the helicopter
    kill("alice", "dave");
    kill("alice", "bob");  // the missile strike
    d.Use("alice", AbilityType::MissileGust);
    engine::RandomSource pick(seed);
    // The generator is built afresh from the run's seed, so the same seed gives the same two
    // draws. Both are bounded by 30 and 45 and the middle coordinate stays 0.
    d.PickStrikePoint("alice", {pick.range(30.0f, 45.0f), 0, pick.range(30.0f, 45.0f)});
    d.StepFor(4.0f);
    d.Use("alice", AbilityType::Helicopter);
    d.StepFor(30.0f);
    return 0;
}

// Merges the notices that each client's probe recorded into one timeline, then prints a line per
// player. It only reads state, so it has to come after play has stepped through the whole script.
void report(game::SimRoom& room, game::ProgressionDriver& d) {
    std::vector<Line> lines;
    const auto& clients = room.clients();
    for (std::size_t i = 0; i < clients.size(); ++i)
        for (const ProgressionNotice& n : ProgressionProbe::Of(clients[i]->world).notices())
            lines.push_back({n.time, i, n.text});
    // Notices with equal times are ordered by client index: two at 4.00 from clients 2 and 0 print
    // client 0 first. The stable sort keeps one client's notices of the same time in their
    // recorded order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.time != b.time ? a.time < b.time : a.client < b.client;
    });
    for (const Line& l : lines)
        std::printf("[%.2f] %s: %s\n", l.time, clients[l.client]->nick.c_str(), l.text.c_str());
    std::printf("-- summary\n");
    for (const auto& c : clients) {
        // The level manager and score calls below are static and take no World, so the scope tells
        // them whose data to read; it changes with each pass of the loop.
        engine::World::Scope scope(c->world);
        const ProgressionProbe& p = ProgressionProbe::Of(c->world);
        const kx_LevelManager* levels = kx_LevelManager::Instance();
        // The level comes from the saved score plus the score of this match, so points just earned
        // count at once. With no level manager it is 0.
        const int level =
            levels ? levels->GetLevelID(kx_LevelManager::GetSavedScore() +
                                        kx_ExtensionsNet::GetPlayerScore(c->client().localPlayer()))
                   : 0;
        // The level number doubles as an index into Levels, so the two must stay in step. A
        // missing manager or an empty list prints an empty name instead of indexing.
        std::printf("%s: level %d %s, best streak %d, abilities used %d, helicopter hits %d\n",
                    c->nick.c_str(), level,
                    levels && !levels->Levels.empty()
                        ? levels->Levels[static_cast<std::size_t>(level)].Name.c_str()
                        : "",
                    p.bestStreak, p.abilitiesUsed, d.HelicopterHits(c->nick, c->nick));
    }
}

int runProgression(const ProgressionOptions& o) {
    // Declared ahead of the connection, room and driver so that it is destroyed after them; it
    // stays null when a server is given.
    std::unique_ptr<connections::LocalServices> local;
    game::RoomConnection connection;
    if (o.server.empty()) {
        connections::LocalServicesOptions lo;
        lo.seed = o.seed;
        local = std::make_unique<connections::LocalServices>(lo);
        connection = game::LocalConnection(*local);
    } else {
        connection = game::ServerConnection(o.server);
    }
    game::SimRoom::Options ro;
    ro.seed = o.seed;
    ro.goal = 1000;
    // Seed 7 gives the room name sim-progression-7.
    ro.roomName = "sim-progression-" + std::to_string(o.seed);
    game::SimRoom room(ro, connection);
    game::ProgressionDriver driver(room);
    std::printf(
        "progression: 2v2 TDM on the Yard, seed %llu, %s\n",
        static_cast<unsigned long long>(o.seed),
        o.server.empty() ? "in-process room service" : ("korvo-roomd at " + o.server).c_str());
    // A non-zero result becomes the verb's own result and skips the report.
    if (int rc = play(room, driver, o.seed)) return rc;
    report(room, driver);
    return 0;
}

// The parser writes into the options after this function has returned, so they live in a
// shared_ptr that the returned callback also holds.
sim::VerbRun setupProgression(CLI::App& app) {
    auto o = std::make_shared<ProgressionOptions>();
    app.add_option("--seed", o->seed, "Seed of every client's world")->check(sim::kWhole);
    app.add_option("--server", o->server, "Play against a korvo-roomd at HOST:PORT");
    return [o] { return runProgression(*o); };
}

}  // namespace

KORVO_SIM_VERB({"progression",
                "levels and kill streaks in a 2v2 match: notices as each client sees them, "
                "spy planes, a strike, the helicopter, a forged announcement",
                setupProgression, 65});
