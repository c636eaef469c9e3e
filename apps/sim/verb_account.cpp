// korvo-sim account: three players register and sign in through the game's account
// client, play a match each and read the ranking, against an account backend on loopback.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "account/kx_data_base.h"
#include "apps/sim/account_desk.h"
#include "apps/sim/verbs.h"
#include "platform/engine/world.h"
#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"

namespace {

struct Player {
    const char* login;
    const char* nick;
    int kills, deaths, score;
};

int runAccountDemo(const std::vector<std::string>&) {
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
    backend::Backend server(settings,
                            backend::openSqliteStorage((dir / "accounts.sqlite").string(), 2));
    backend::HttpServer http(server);
    int port = http.bind("127.0.0.1", 0);
    if (port <= 0) {
        std::printf("account backend: cannot bind a loopback port\n");
        return 1;
    }
    std::thread serving([&] { http.serve(); });
    std::printf("account backend: in-process on 127.0.0.1:%d (SQLite in %s)\n", port, dir.c_str());

    int rc = 0;
    {
        engine::World world(engine::WorldOptions::ForTest("sim-account"));
        engine::World::Scope scope(world);
        kx_VeyraDataBase client;
        client.PhpHostPath = "http://127.0.0.1:" + std::to_string(port) + "/";
        client.SecretKey = secret;
        client.BanComprobationInMid = false;
        kx_VeyraDataBase::SetInstance(client);
        kx_DataBase& db = kx_DataBase::Create(world);
        sim::AccountDesk& desk =
            engine::GameObject::Create("desk").AddComponent<sim::AccountDesk>();

        const Player players[] = {
            {"ann", "Ann", 12, 5, 1450}, {"bob", "Bob", 7, 9, 820}, {"cid", "Cid", 15, 3, 1990}};
        for (const Player& p : players) {
            std::string password = std::string(p.login) + "-pass";
            http::Form reg = desk.CreateForm(FormHashParm::None, true);
            reg.AddField("name", p.login);
            reg.AddField("nick", p.nick);
            reg.AddField("password", password);
            reg.AddField("coins", 1000);
            reg.AddField("email", std::string(p.login) + "@example.org");
            reg.AddField("multiemail", 0);
            reg.AddField("emailVerification", 1);
            reg.AddField("uIP", "127.0.0.1");
            reg.AddField("hash",
                         kx_DataBaseUtils::CreateSecretHash(std::string(p.login) + password));
            desk.post(URLType::Register, reg);
            if (!sim::pumpUntil(world, [&] { return desk.answer.has_value(); })) return 1;
            std::printf("[%s] register: %s\n", p.nick,
                        desk.answer->resultState == VeyraResult::Status::Success
                            ? "Register success!"
                            : desk.answer->Text.c_str());

            http::Form login = desk.CreateForm(FormHashParm::None, true);
            login.AddField("name", p.login);
            login.AddField("password", password);
            login.AddField("appAuth", "veyra");
            desk.post(URLType::Login, login);
            if (!sim::pumpUntil(world, [&] { return desk.answer.has_value(); })) return 1;
            auto pairs = LoginUserInfo::ParseSignInAnswer(desk.answer->RawTextReadable);
            auto user = pairs ? LoginUserInfo::FromKeyValues(*pairs) : std::nullopt;
            if (!user) {
                std::printf("[%s] sign-in refused: %s\n", p.nick, desk.answer->RawText.c_str());
                rc = 1;
                continue;
            }
            db.OnLogin(*user);
            std::printf("[%s] signed in: %d coins, score %d, session %s\n", p.nick,
                        db.LocalUser.Coins, db.LocalUser.Score,
                        db.LocalUser.SessionToken().empty() ? "missing" : "issued");

            kx_VeyraKorvo::LocalStatsSource() = [&p](kx_VeyraKorvo::MatchStats& s) {
                s = {p.kills, p.deaths, p.score};
                return true;
            };
            std::optional<bool> saved;
            kx_VeyraKorvo::SaveLocalPlayerKDS([&](bool ok) { saved = ok; });
            if (!sim::pumpUntil(world, [&] { return saved.has_value(); })) return 1;
            int coins = p.score / 10;
            bool paid = false;
            db.UpdateUserCoins(coins, VeyraCoinsOp::Add, [&] { paid = true; });
            if (!sim::pumpUntil(world, [&] { return paid; })) return 1;
            std::printf("[%s] match over: %d kills, %d deaths, %d score %s; +%d coins, now %d\n",
                        p.nick, p.kills, p.deaths, p.score, *saved ? "saved" : "NOT saved", coins,
                        db.LocalUser.Coins);
            if (&p != &players[2])
                db.SignOut();  // the last one stays signed in to read the ranking
        }

        http::Form top;
        top.AddField("top", 10);
        desk.post(URLType::Ranking, top);
        if (!sim::pumpUntil(world, [&] { return desk.answer.has_value(); })) return 1;
        if (desk.answer->isError()) {
            std::printf("ranking refused: %s\n", desk.answer->error.c_str());
            rc = 1;
        }
        std::printf("ranking (top 10):\n");
        int place = 0;
        std::string line;
        for (char c : desk.answer->Text + "\n") {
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
                    std::printf("  %d. %-6s kills %-3s deaths %-3s score %s\n", ++place,
                                f[1].c_str(), f[2].c_str(), f[3].c_str(), f[4].c_str());
            }
            line.clear();
        }
    }
    http.stop();
    serving.join();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}

}  // namespace

KORVO_SIM_VERB({"account",
                "players register, sign in, save a match and read the ranking on a local backend",
                runAccountDemo, 40});
