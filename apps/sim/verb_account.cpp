// korvo-sim account: three players (bob, mia, ada) through the sign-in and administration
// scenes against an account backend: registration and activation, a restored session,
// the sign-in block, a password reset, a provider sign-in, staff rules, a ban, coins, a
// support ticket and the ranking. Without --backend the backend runs in this process on
// loopback (SQLite, an outbox folder), so the walk can read its mail and name its staff.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "account/kx_data_base_utils.h"
#include "account/kx_veyra_data_base.h"
#include "apps/sim/run_backend.h"
#include "apps/sim/verbs.h"
#include "game/sim_account.h"
#include "platform/engine/world.h"
#include "platform/identity/key_pair.h"
#include "servers/backend/backend.h"

namespace {

namespace fs = std::filesystem;

struct AccountOptions {
    std::string backend;
    std::string outbox;
    std::uint64_t seed = 1;
};

int report(const game::AccountWalkResult& r) {
    if (!r.ranking.empty()) {
        std::printf("ranking:\n");
        for (const auto& line : r.ranking) std::printf("  %s\n", line.c_str());
    }
    for (const auto& s : r.skipped) std::printf("(left out: %s)\n", s.c_str());
    for (const auto& f : r.failures) sim::runFailed("account", f);
    if (!r.finished && r.failures.empty()) return sim::runFailed("account", "the walk stopped");
    return r.ok() ? 0 : 1;
}

void print(const std::string& line) { std::printf("%s\n", line.c_str()); }

// The walk against a backend started here, which it can read the mail of and name staff in.
int runLocal(const AccountOptions& o) {
    const identity::KeyPair provider = identity::KeyPair::generate();
    sim::LocalBackendOptions bo;
    bo.folderTag = "account";
    bo.requireEmailVerification = true;
    bo.identityProviders["google"] = provider.publicKey;
    std::string error;
    auto server = sim::RunBackend::StartLocal(bo, error);
    if (!server) return sim::runFailed("account", error);
    std::printf("account backend: in-process on %s (SQLite and outbox in %s)\n",
                server->baseUrl().substr(7, server->baseUrl().size() - 8).c_str(),
                server->folder().c_str());
    game::AccountWalkBackend b;
    b.baseUrl = server->baseUrl();
    b.secretKey = server->secretKey();
    b.latestMail = game::OutboxReader(server->folder() / "outbox");
    b.makeAdmin = [&server](const std::string& login) {
        return server->local()->grantStaff({login}).empty();
    };
    b.providerKeys = provider;
    return report(game::RunAccountWalk(b, o.seed, server->folder() / "players", print));
}

// The same walk against a running korvo-backend: the shared secret is the client's
// (KORVO_SECRET_KEY, else the VeyraDataBase asset); with --outbox the walk reads its mail.
int runAgainst(const AccountOptions& o) {
    game::AccountWalkBackend b;
    b.baseUrl = o.backend.back() == '/' ? o.backend : o.backend + "/";
    {
        engine::World probe(engine::WorldOptions::ForTest("sim-account-settings"));
        engine::World::Scope scope(probe);
        b.secretKey = kx_VeyraDataBase::Instance().SecretKey;
    }
    if (!o.outbox.empty()) b.latestMail = game::OutboxReader(o.outbox);
    std::printf("account backend: %s\n", b.baseUrl.c_str());
    fs::path dir = fs::temp_directory_path() / ("korvo-sim-account-" + std::to_string(::getpid()));
    const int status = report(game::RunAccountWalk(b, o.seed, dir, print));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}

sim::VerbRun setupAccount(CLI::App& app) {
    auto o = std::make_shared<AccountOptions>();
    app.add_option("--backend", o->backend,
                   "Walk against a running korvo-backend at this base address (http://HOST:PORT/); "
                   "its players must be new to it, the shared secret comes from KORVO_SECRET_KEY")
        ->check([](const std::string& u) {
            return u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0
                       ? std::string()
                       : std::string("wants an http:// or https:// address");
        });
    app.add_option("--outbox", o->outbox,
                   "The running backend's outbox folder, to open the mailed links (with --backend)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--seed", o->seed, "Seed of the players' worlds")->check(sim::kWhole);
    return [o] { return o->backend.empty() ? runLocal(*o) : runAgainst(*o); };
}

}  // namespace

KORVO_SIM_VERB({"account",
                "bob, mia and ada through the sign-in and administration scenes "
                "[--backend URL] [--outbox DIR] [--seed S]",
                setupAccount, 40});
