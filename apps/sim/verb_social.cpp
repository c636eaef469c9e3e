// korvo-sim social: alice, bob and carol (accounts) and dave (a guest) through the clan
// scene, the lobby chat, the friend panel, a private room's waiting room and a match of two
// against two; one line per thing a World sees ("alice/friends: bob [ONLINE] room R1").
// Without --backend an account backend runs in this process on loopback; without --server
// the room and chat services run in this process too, checking the backend's room tickets.
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "account/kx_data_base_utils.h"
#include "account/kx_veyra_data_base.h"
#include "apps/sim/verbs.h"
#include "game/sim_social.h"
#include "platform/connections/local_services.h"
#include "platform/engine/world.h"
#include "platform/identity/key_pair.h"
#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"

namespace {

namespace fs = std::filesystem;

struct SocialOptions {
    std::string backend;
    std::string server;
    std::uint64_t seed = 1;
};

void print(const std::string& line) { std::printf("%s\n", line.c_str()); }

// Runs the walk on the services the options name, with `setup`'s backend filled in.
int walk(const SocialOptions& o, game::SocialWalkSetup setup,
         std::optional<identity::PublicKey> ticketKey) {
    setup.seed = o.seed;
    game::SocialWalkResult r;
    if (o.server.empty()) {
        connections::LocalServicesOptions so;
        so.seed = o.seed;
        so.ticketKey = ticketKey;
        so.conditions = net::LinkConditions{5, 0, 0};
        connections::LocalServices services(so);
        setup.routes = connections::ServiceRoutes::Local(services);
        setup.local = &services;
        std::printf("room and chat services: in-process, seed %llu\n",
                    static_cast<unsigned long long>(o.seed));
        r = game::RunSocialWalk(setup, print);
    } else {
        setup.routes = connections::ServiceRoutes::Remote(o.server);
        std::printf("room and chat services: korvo-roomd at %s\n", o.server.c_str());
        r = game::RunSocialWalk(setup, print);
    }
    for (const auto& f : r.failures) sim::runFailed("social", f);
    if (!r.finished && r.failures.empty()) return sim::runFailed("social", "the walk stopped");
    return r.ok() ? 0 : 1;
}

int runLocal(const SocialOptions& o) {
    fs::path dir = fs::temp_directory_path() / ("korvo-sim-social-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "outbox");
    const identity::KeyPair tickets = identity::KeyPair::generate();
    std::string error;
    if (!identity::saveKeyPair(tickets, dir / "ticket.secret", dir / "ticket.public", &error))
        return sim::runFailed("social", error);
    spdlog::set_level(spdlog::level::warn);  // the backend's start-up lines are not the walk's
    backend::BackendSettings settings;
    settings.secretKey = kx_DataBaseUtils::GenerateKey(32);  // this run's shared secret
    settings.requireEmailVerification = false;
    settings.initialCoins = 1500;  // a clan's price, exactly
    settings.argonOpsLimit = 1;
    settings.argonMemLimit = 8192;
    settings.outboxDir = (dir / "outbox").string();
    settings.ticketKeyFile = (dir / "ticket.secret").string();
    settings.logRequests = false;
    settings.threads = 4;
    const fs::path assets = engine::defaultAssetsDir();
    if (fs::exists(assets / "GameData.json"))
        settings.gameDataFile = (assets / "GameData.json").string();
    int status = 1;
    {
        backend::Backend server(settings,
                                backend::openSqliteStorage((dir / "accounts.sqlite").string(), 2));
        backend::HttpServer http(server);
        const int port = http.bind("127.0.0.1", 0);
        if (port <= 0) return sim::runFailed("social", "cannot bind a loopback port");
        std::thread serving([&] { http.serve(); });
        std::printf("account backend: in-process on 127.0.0.1:%d\n", port);
        game::SocialWalkSetup setup;
        setup.backendUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
        setup.secretKey = settings.secretKey;
        setup.dataDir = dir / "players";
        status = walk(o, setup, tickets.publicKey);
        http.stop();
        serving.join();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}

// Against a running korvo-backend: fresh players (a tag on their names), the client's
// shared secret (KORVO_SECRET_KEY, else the VeyraDataBase asset).
int runAgainst(const SocialOptions& o) {
    game::SocialWalkSetup setup;
    setup.backendUrl = o.backend.back() == '/' ? o.backend : o.backend + "/";
    {
        engine::World probe(engine::WorldOptions::ForTest("sim-social-settings"));
        engine::World::Scope scope(probe);
        setup.secretKey = kx_VeyraDataBase::Instance().SecretKey;
    }
    std::string tag;
    for (char c : kx_DataBaseUtils::GenerateKey(12))
        if (std::isalnum(static_cast<unsigned char>(c)) && tag.size() < 5)
            tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    setup.nameSuffix = tag;
    fs::path dir = fs::temp_directory_path() / ("korvo-sim-social-" + std::to_string(::getpid()));
    setup.dataDir = dir;
    std::printf("account backend: %s (players tagged %s)\n", setup.backendUrl.c_str(), tag.c_str());
    const int status = walk(o, setup, std::nullopt);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}

sim::VerbRun setupSocial(CLI::App& app) {
    auto o = std::make_shared<SocialOptions>();
    app.add_option("--backend", o->backend,
                   "A running korvo-backend's base address (http://HOST:PORT/); the shared "
                   "secret comes from KORVO_SECRET_KEY, and alice needs the clan's price in coins")
        ->check([](const std::string& u) {
            return u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0
                       ? std::string()
                       : std::string("wants an http:// or https:// address");
        });
    app.add_option("--server", o->server,
                   "A running korvo-roomd's HOST:PORT, trusting the backend's room tickets "
                   "(default: the in-process services)");
    app.add_option("--seed", o->seed, "Seed of the players' worlds")
        ->check(sim::kWhole)
        ->capture_default_str();
    return [o] { return o->backend.empty() ? runLocal(*o) : runAgainst(*o); };
}

}  // namespace

KORVO_SIM_VERB({"social",
                "alice, bob, carol and dave: clans, the lobby chat, friends, a waiting room and "
                "a 2v2 match's chat [--backend URL] [--server HOST:PORT] [--seed S]",
                setupSocial, 28});
