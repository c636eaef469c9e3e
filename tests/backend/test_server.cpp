// The test server and its client.
#include "tests/backend/test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <fstream>

#include "servers/backend/crypto.h"
#include "tests/backend/pg_cluster.h"

namespace backend::testing {
namespace {

// Runs a whole backend inside the test process and talks to it over real HTTP. The constructor
// fills a directory of its own with a key file and shop tables, opens the storage, then serves on
// a second thread; the destructor undoes this in a fixed order. Requests go through post, get and
// raw, which turn a reply into a status and body, or into -1 when no reply came. The account
// helpers are built on post, except makeStaff, which writes to the database. The backend takes its
// time from now_, so a test moves time through clock() instead of waiting.
void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
}

// Grows with each server made in this process. Together with the process id it gives each server
// its own directory, even when two are alive at once.
int counter = 0;

}  // namespace

TestServer::TestServer(Engine engine, const std::function<void(BackendSettings&)>& tune) {
    dir_ = std::filesystem::temp_directory_path() /
           ("korvo-backend-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // An earlier process with the same id may have left this directory behind; its database and
    // mails must not leak into this run.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    storeKeys = identity::KeyPair::generate();
    ticketKeys = identity::KeyPair::generate();
    providerKeys = identity::KeyPair::generate();
    // The backend is given the path of this secret file in its settings, so the file is written
    // before the backend is built.
    identity::saveKeyPair(ticketKeys, dir_ / "ticket.secret", dir_ / "ticket.public");

    // Weapons 0 (free), 1 (500) and 2 (800); skins 0 (free) and 1 (300); one coin pack;
    // the staff names "Admin" and "Moderator".
    write(dir_ / "GameData.json",
          R"({"AllWeapons":[{"Name":"Knife","Price":0},{"Name":"Rifle","Price":500},
                                      {"Name":"Sniper","Price":800}],
              "GameTeam":[{"UserName":"Admin","m_Role":"Admin"},
                          {"UserName":"Moderator","m_Role":"Moderator"}]})");
    write(dir_ / "PlayerSelector.json",
          R"({"AllPlayers":[{"Name":"Soldier","Price":0},{"Name":"Ghost","Price":300}]})");
    write(dir_ / "ShopData.json",
          R"({"CoinsPacks":[{"Name":"Small","ID":"coins.small","Amount":1000,"Price":0.99}]})");

    BackendSettings s;
    s.secretKey = kSecret;
    s.argonOpsLimit = 1;  // the cheapest Argon2id: tests sign in often
    s.argonMemLimit = 8192;
    s.requireEmailVerification = false;
    s.outboxDir = (dir_ / "outbox").string();
    s.publicUrl = "http://127.0.0.1/game/";
    s.gameDataFile = (dir_ / "GameData.json").string();
    s.playerSelectorFile = (dir_ / "PlayerSelector.json").string();
    s.shopDataFile = (dir_ / "ShopData.json").string();
    // The backend gets just the public line of the store and provider keys. The full pairs stay in
    // public members, where a test can reach them.
    s.storePublicKey = identity::publicKeyLine(storeKeys.publicKey);
    s.ticketKeyFile = (dir_ / "ticket.secret").string();
    s.identityProviders["dev"] = identity::publicKeyLine(providerKeys.publicKey);
    s.userNameFilters = {"badword"};
    s.logRequests = false;
    s.threads = 16;
    // Runs after the defaults, so it can override any of them, and before the backend is built
    // from them. The default argument is an empty function, which would throw if called.
    if (tune) tune(s);

    std::unique_ptr<Storage> storage =
        engine == Engine::SQLite       ? openSqliteStorage((dir_ / "db.sqlite").string(), 8)
        : engine == Engine::PostgreSQL ? PgCluster::get().freshStorage(8)
                                       : openPostgresStorage(PgCluster::get().url(), 8);
    // The lambda reads now_ afresh on each call, so a change made through clock() counts from the
    // backend's next look at the time.
    backend_ = std::make_unique<Backend>(s, std::move(storage), [this] { return now_; });
    http_ = std::make_unique<HttpServer>(*backend_);
    // Port 0 lets the system pick a free port, so servers running side by side don't collide.
    // Binding before the thread starts means port_ is set before the first request is made.
    port_ = http_->bind("127.0.0.1", 0);
    if (port_ <= 0) throw std::runtime_error("test server cannot bind");
    thread_ = std::thread([this] { http_->serve(); });
}

TestServer::~TestServer() {
    // The order matters: stop lets serve() return, join waits for that, and only then may the
    // server that the thread was using go. The backend goes after it because the server was built
    // on a reference to it, and the directory last, once its users are gone.
    http_->stop();
    thread_.join();
    http_.reset();
    backend_.reset();
    // The error code overload reports a failed cleanup without throwing; an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

Answer TestServer::post(const std::string& script, const Fields& fields, const std::string& token) {
    // Each call has its own client, so no connection state carries over from one request to the
    // next.
    httplib::Client client("127.0.0.1", port_);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(10, 0);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Params params(fields.begin(), fields.end());
    auto res = client.Post(("/game/" + script + ".php").c_str(), headers, params);
    if (!res) return {-1, "transport error"};
    return {res->status, res->body};
}

Answer TestServer::get(const std::string& script, const std::string& query) {
    httplib::Client client("127.0.0.1", port_);
    // The query is appended as given, so the caller must already have percent-encoded it.
    auto res =
        client.Get(("/game/" + script + ".php" + (query.empty() ? "" : "?" + query)).c_str());
    if (!res) return {-1, "transport error"};
    return {res->status, res->body};
}

Answer TestServer::raw(const std::string& path, const std::string& body,
                       const std::string& contentType) {
    httplib::Client client("127.0.0.1", port_);
    // Unlike post, this adds neither "/game/" nor ".php" and sends the body untouched, so a test
    // can send forms that post could not produce.
    auto res = client.Post(path.c_str(), body, contentType.c_str());
    if (!res) return {-1, "transport error"};
    return {res->status, res->body};
}

// Built with kSecret, so it fits only while `tune` leaves secretKey as it was.
std::string TestServer::hash(const std::string& subject) const { return md5Hex(subject + kSecret); }

void TestServer::registerUser(const std::string& login, const std::string& nick,
                              const std::string& password) {
    auto a = post("kx_Register", {{"name", login},
                                  {"nick", nick},
                                  {"password", password},
                                  {"coins", "1000"},
                                  {"email", login + "@example.com"},
                                  {"multiemail", "0"},
                                  {"emailVerification", "1"},
                                  {"uIP", "1.2.3.4"},
                                  {"hash", hash(login + password)}});
    // A failed ASSERT leaves only this function; newPlayer would still go on to sign in.
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(a.body, "success") << login;
}

std::string TestServer::signIn(const std::string& login, const std::string& password,
                               Answer* answer) {
    auto a = post("kx_Login",
                  {{"name", login}, {"password", password}, {"appAuth", "veyra"}, {"sid", "77"}});
    // Filled before the status check, so the caller can also inspect a refusal.
    if (answer) *answer = a;
    if (a.status != 200) return {};
    auto lines = keyLines(a.body);
    return lines.count("session") ? lines["session"] : std::string();
}

std::string TestServer::newPlayer(const std::string& login, const std::string& password) {
    registerUser(login, login + "Nick", password);
    return signIn(login, password);
}

void TestServer::makeStaff(const std::string& login, int role) {
    // An unknown login matches no row and leaves the table as it was.
    backend_->storage().write([&](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET status = ? WHERE login = ?", {std::int64_t{role}, login});
        return true;
    });
}

std::map<std::string, std::string> TestServer::keyLines(const std::string& body) {
    std::map<std::string, std::string> out;
    // Starts at the first line break, so the status line is skipped. For
    // "success\nname|Ann\nsession|ab", start is 7 and end 16, which cuts out "name|Ann" and stores
    // Ann under name. A line without a bar is dropped, a repeated key keeps its last value, and a
    // body of one line gives an empty map.
    std::size_t start = body.find('\n');
    while (start != std::string::npos && start < body.size()) {
        auto end = body.find('\n', start + 1);
        std::string line =
            body.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        auto bar = line.find('|');
        if (bar != std::string::npos) out[line.substr(0, bar)] = line.substr(bar + 1);
        start = end;
    }
    return out;
}

std::string TestServer::lastMail() const {
    std::filesystem::path latest;
    std::error_code ec;
    // The latest mail is the one with the greatest file name, not the newest file time. A missing
    // outbox only sets ec, and the loop then has nothing to visit.
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "outbox", ec)) {
        if (e.path().extension() == ".eml" &&
            (latest.empty() || e.path().filename() > latest.filename())) {
            latest = e.path();
        }
    }
    if (latest.empty()) return {};
    std::ifstream in(latest);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace backend::testing
