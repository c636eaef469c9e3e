// korvo-sim account: three players register and sign in through the game's account
// client, play a match each and read the ranking, against an account backend on loopback;
// `--backend URL` runs one fresh player through the same script against a running one.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "account/kx_data_base.h"
#include "apps/sim/account_desk.h"
#include "apps/sim/verbs.h"
#include "platform/engine/world.h"
#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"

namespace {

struct Player {
    std::string login;
    std::string nick;
    int kills, deaths, score;
};

// How the account script ended; AwaitsVerification when a backend that requires e-mail
// verification kept a fresh account from signing in (a smoke test stops there).
enum class ScriptResult { Done, Failed, AwaitsVerification };

std::string showAnswer(const VeyraResult& r) {
    return r.isError() ? r.error + (r.Text.empty() ? "" : ": " + r.Text) : r.RawTextReadable;
}

void printRanking(const std::string& text) {
    std::printf("ranking (top 10):\n");
    int place = 0;
    std::string line;
    for (char c : text + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty()) {
            std::vector<std::string> f;
            std::string part;
            for (char d : line + "|") {
                if (d == '|')
                    f.push_back(part), part.clear();
                else
                    part += d;
            }
            if (f.size() >= 5)
                std::printf("  %d. %-6s kills %-3s deaths %-3s score %s\n", ++place, f[1].c_str(),
                            f[2].c_str(), f[3].c_str(), f[4].c_str());
        }
        line.clear();
    }
}

// Registers, signs in and saves a match for each player through the game's account
// client, then reads the ranking as the last one, who stays signed in.
ScriptResult playScript(const std::string& baseUrl, const std::string& secret,
                        const std::vector<Player>& players) {
    engine::World world(engine::WorldOptions::ForTest("sim-account"));
    engine::World::Scope scope(world);
    kx_VeyraDataBase client = kx_VeyraDataBase::Instance();
    client.PhpHostPath = baseUrl;
    if (!secret.empty()) client.SecretKey = secret;
    client.BanComprobationInMid = false;
    kx_VeyraDataBase::SetInstance(client);
    kx_DataBase& db = kx_DataBase::Create(world);
    sim::AccountDesk& desk = engine::GameObject::Create("desk").AddComponent<sim::AccountDesk>();

    for (const Player& p : players) {
        const std::string password = p.login + "-pass";
        http::Form reg = desk.CreateForm(FormHashParm::None, true);
        reg.AddField("name", p.login);
        reg.AddField("nick", p.nick);
        reg.AddField("password", password);
        reg.AddField("coins", 1000);
        reg.AddField("email", p.login + "@example.org");
        reg.AddField("multiemail", 0);
        reg.AddField("emailVerification", 1);
        reg.AddField("uIP", "127.0.0.1");
        reg.AddField("hash", kx_DataBaseUtils::CreateSecretHash(p.login + password));
        desk.post(URLType::Register, reg);
        if (!sim::pumpUntil(world, [&] { return desk.answer.has_value(); }))
            return ScriptResult::Failed;
        if (desk.answer->resultState != VeyraResult::Status::Success) {
            sim::runFailed("account",
                           "[" + p.nick + "] registration refused: " + showAnswer(*desk.answer));
            return ScriptResult::Failed;
        }
        std::printf("[%s] register: Register success!\n", p.nick.c_str());

        http::Form login = desk.CreateForm(FormHashParm::None, true);
        login.AddField("name", p.login);
        login.AddField("password", password);
        login.AddField("appAuth", "veyra");
        desk.post(URLType::Login, login);
        if (!sim::pumpUntil(world, [&] { return desk.answer.has_value(); }))
            return ScriptResult::Failed;
        auto pairs = LoginUserInfo::ParseSignInAnswer(desk.answer->RawTextReadable);
        auto user = pairs ? LoginUserInfo::FromKeyValues(*pairs) : std::nullopt;
        if (!user && desk.answer->Text == "7") {
            std::printf(
                "[%s] sign-in: the account waits for the link mailed to %s@example.org "
                "(the backend requires e-mail verification)\n",
                p.nick.c_str(), p.login.c_str());
            return ScriptResult::AwaitsVerification;
        }
        if (!user) {
            sim::runFailed("account",
                           "[" + p.nick + "] sign-in refused: " + showAnswer(*desk.answer));
            return ScriptResult::Failed;
        }
        db.OnLogin(*user);
        std::printf("[%s] signed in: %d coins, score %d, session %s\n", p.nick.c_str(),
                    db.LocalUser.Coins, db.LocalUser.Score,
                    db.LocalUser.SessionToken().empty() ? "missing" : "issued");

        kx_VeyraKorvo::LocalStatsSource() = [&p](kx_VeyraKorvo::MatchStats& s) {
            s = {p.kills, p.deaths, p.score};
            return true;
        };
        std::optional<bool> saved;
        kx_VeyraKorvo::SaveLocalPlayerKDS([&](bool ok) { saved = ok; });
        if (!sim::pumpUntil(world, [&] { return saved.has_value(); })) return ScriptResult::Failed;
        const int coins = p.score / 10;
        bool paid = false;
        db.UpdateUserCoins(coins, VeyraCoinsOp::Add, [&] { paid = true; });
        if (!sim::pumpUntil(world, [&] { return paid; })) return ScriptResult::Failed;
        std::printf("[%s] match over: %d kills, %d deaths, %d score %s; +%d coins, now %d\n",
                    p.nick.c_str(), p.kills, p.deaths, p.score, *saved ? "saved" : "NOT saved",
                    coins, db.LocalUser.Coins);
        if (!*saved) return ScriptResult::Failed;
        if (&p != &players.back()) db.SignOut();  // the last one stays to read the ranking
    }

    http::Form top;
    top.AddField("top", 10);
    desk.post(URLType::Ranking, top);
    if (!sim::pumpUntil(world, [&] { return desk.answer.has_value(); }))
        return ScriptResult::Failed;
    if (desk.answer->isError()) {
        sim::runFailed("account", "ranking refused: " + desk.answer->error);
        return ScriptResult::Failed;
    }
    printRanking(desk.answer->Text);
    db.SignOut();
    return ScriptResult::Done;
}

// The demo: three players against a backend started in this process on loopback.
int runLocalDemo() {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("korvo-sim-account-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string secret = kx_DataBaseUtils::GenerateKey(32);  // this run's shared secret

    backend::BackendSettings settings;
    settings.secretKey = secret;
    settings.requireEmailVerification = false;
    settings.argonOpsLimit = 1;
    settings.argonMemLimit = 8192;
    settings.outboxDir = (dir / "outbox").string();
    settings.logRequests = false;
    settings.threads = 4;
    const fs::path assets = engine::defaultAssetsDir();
    for (auto [file, field] : {std::pair{"GameData.json", &settings.gameDataFile},
                               std::pair{"PlayerSelector.json", &settings.playerSelectorFile},
                               std::pair{"ShopData.json", &settings.shopDataFile}})
        *field = fs::exists(assets / file) ? (assets / file).string()
                                           : std::string();  // no shop in this demo otherwise
    ScriptResult result = ScriptResult::Failed;
    {
        backend::Backend server(settings,
                                backend::openSqliteStorage((dir / "accounts.sqlite").string(), 2));
        backend::HttpServer http(server);
        const int port = http.bind("127.0.0.1", 0);
        if (port <= 0) return sim::runFailed("account", "cannot bind a loopback port");
        std::thread serving([&] { http.serve(); });
        std::printf("account backend: in-process on 127.0.0.1:%d (SQLite in %s)\n", port,
                    dir.c_str());
        result = playScript(
            "http://127.0.0.1:" + std::to_string(port) + "/", secret,
            {{"ann", "Ann", 12, 5, 1450}, {"bob", "Bob", 7, 9, 820}, {"cid", "Cid", 15, 3, 1990}});
        http.stop();
        serving.join();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result == ScriptResult::Done ? 0 : 1;
}

// A smoke test of a running korvo-backend: one fresh player through the same script. The
// shared secret is the client's (KORVO_SECRET_KEY, else the VeyraDataBase asset).
int runSmokeTest(std::string url) {
    if (url.back() != '/') url += '/';
    std::printf("account backend: %s\n", url.c_str());
    const std::string tag = kx_DataBaseUtils::GenerateKey(8);
    std::string login = "smoke";
    for (char c : tag)
        if (std::isalnum(static_cast<unsigned char>(c)))
            login += static_cast<char>(std::tolower(c));
    const ScriptResult r = playScript(url, "", {{login, "Smoke" + login.substr(5), 3, 2, 250}});
    if (r == ScriptResult::Failed) return 1;
    std::printf("smoke test done: %s\n",
                r == ScriptResult::Done
                    ? "register, sign-in, match, coins, ranking and sign-out work"
                    : "registration works; sign-in waits for e-mail verification");
    return 0;
}

sim::VerbRun setupAccount(CLI::App& app) {
    auto url = std::make_shared<std::string>();
    app.add_option("--backend", *url,
                   "Smoke-test a running korvo-backend at this base address (http://HOST:PORT/) "
                   "with one fresh account; the shared secret comes from KORVO_SECRET_KEY")
        ->check([](const std::string& u) {
            return u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0
                       ? std::string()
                       : std::string("wants an http:// or https:// address");
        });
    return [url] { return url->empty() ? runLocalDemo() : runSmokeTest(*url); };
}

}  // namespace

KORVO_SIM_VERB({"account",
                "players register, sign in, save a match and read the ranking on a local backend",
                setupAccount, 40});
