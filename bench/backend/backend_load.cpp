// Load program for the account backend: 8 keep-alive clients on loopback drive a bare
// cpp-httplib server (constant text), "update user data" (typ 1) and the ranking top 100
// on SQLite and PostgreSQL, then sign-ins at the production Argon2id cost, then a user
// look-up while 200 slow connections trickle their request heads (latency percentiles).
//
//   bench_backend_load [--seconds N] [--clients N] [--slow N] [--no-postgres]
//                      [--no-ranking-cache]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "servers/backend/backend.h"
#include "servers/backend/crypto.h"
#include "servers/backend/http_server.h"
#include "tests/backend/pg_cluster.h"
#include "tests/backend/raw_http.h"

using namespace backend;

namespace {

// The key both sides share: benchSettings gives it to the server as secretKey, and the clients put
// md5Hex(name + kSecret) in the "hash" field. A different value on either side would make the two
// disagree on that field.
constexpr const char* kSecret = "bench-secret";

// Outcome of one drive() phase. The rate counts expected answers only, so failed requests lower it
// and show up in errors instead.
struct Result {
    double rate = 0;
    long errors = 0;
};

// Each client thread runs `one(client, thread, i)` until the time is up; it returns
// whether the answer was the expected one.
Result drive(int port, int clients, double seconds,
             const std::function<bool(httplib::Client&, int, long)>& one) {
    // Relaxed counting is enough for these, since they are read only after join() has made every
    // client's additions visible.
    std::atomic<long> done{0};
    std::atomic<long> errors{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < clients; ++t) {
        // t is copied because the loop goes on changing it while the thread starts. The rest is
        // shared by reference, `one` included, so `one` runs on all client threads at once and
        // must guard whatever it writes.
        threads.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_tcp_nodelay(true);
            c.set_keep_alive(true);
            // A client whose answer stalls for 10 s gets an empty result. The callbacks here
            // report that as false, so it counts as an error and cannot hold up the join for good.
            c.set_read_timeout(10, 0);
            for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                if (one(c, t, i)) {
                    done.fetch_add(1, std::memory_order_relaxed);
                } else {
                    errors.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    // Taken after the join, because each client finishes the request it is in when stop is set.
    // Those late answers are counted, so their time has to be in the divisor: 30000 answers in
    // 3.01 s give about 9967 per second, not 10000.
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {static_cast<double>(done.load()) / elapsed, errors.load()};
}

// Cleared by --no-ranking-cache. benchSettings reads it, so the arguments have to be parsed before
// the first server is built.
bool gRankingCache = true;

// ops and mem set the password hashing cost. Phases that do not measure sign-ins pass 1 and 8192
// to make seeding quick; the sign-in phase passes the defaults of BackendSettings.
BackendSettings benchSettings(const std::filesystem::path& dir, int ops, std::size_t mem) {
    BackendSettings s;
    if (!gRankingCache) s.rankingCacheMilliseconds = 0;
    s.secretKey = kSecret;
    s.argonOpsLimit = ops;
    s.argonMemLimit = mem;
    s.requireEmailVerification = false;
    s.logRequests = false;
    s.outboxDir = (dir / "outbox").string();
    // A load of a few clients is no attack: lift the limits and budgets that stop one.
    s.maxLoginAttempts = 1 << 30;
    s.maxAddressAttempts = 1 << 30;
    s.maxAccountAttempts = 1 << 30;
    s.maxKillsPerRequest = s.maxDeathsPerRequest = s.maxScorePerRequest = 1'000'000'000;
    s.matchSeconds = 10;
    s.maxConnectionsPerAddress = 1 << 20;
    return s;
}

// A backend served over loopback for as long as the object lives. http is built on *backend and
// declared after it, so it is destroyed first. The thread captures this, so the object must not
// move; the unique_ptr members and the declared destructor rule out copies and implicit moves.
struct Running {
    std::unique_ptr<Backend> backend;
    std::unique_ptr<HttpServer> http;
    std::thread thread;
    int port = 0;

    Running(BackendSettings s, std::unique_ptr<Storage> storage) {
        backend = std::make_unique<Backend>(std::move(s), std::move(storage));
        http = std::make_unique<HttpServer>(*backend);
        // Port 0 lets the system pick a free one. Binding happens before the thread starts, so the
        // port is known as soon as the constructor returns.
        port = http->bind("127.0.0.1", 0);
        thread = std::thread([this] { http->serve(); });
    }
    ~Running() {
        // serve() occupies the thread until the server is stopped, so the stop has to come before
        // the join. A thread left unjoined would end the program when destroyed.
        http->stop();
        thread.join();
    }
};

// Accounts bench0..benchN (password "benchpass") with spread scores, and their tokens.
std::vector<std::string> seed(Running& r, int players, int extra) {
    // Hashed once and stored in every row; a hash per account would repeat the costly step a
    // thousand times and more.
    std::string hash = r.backend->hasher().hash("benchpass");
    r.backend->storage().write([&](SqlTransaction& tx) {
        for (int i = 0; i < players + extra; ++i) {
            std::string name = "bench" + std::to_string(i);
            tx.run(
                "INSERT INTO accounts (login, login_key, nick, nick_key, password_hash, score, "
                "kills, created) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                {name, name, name + "n", name + "n", hash, std::int64_t{(i * 7919) % 100000},
                 std::int64_t{i}});
        }
        return true;
    });
    std::vector<std::string> tokens;
    httplib::Client c("127.0.0.1", r.port);
    // Only the first `players` accounts sign in; the `extra` ones just fill the table. A failed
    // sign-in still adds an empty token, so tokens[i] stays the token of "bench" + i.
    for (int i = 0; i < players; ++i) {
        auto res = c.Post("/kx_Login.php", httplib::Params{{"name", "bench" + std::to_string(i)},
                                                           {"password", "benchpass"}});
        std::string body = res ? res->body : "";
        auto at = body.find("\nsession|");
        // "\nsession|" is 9 characters long, so the token starts at `at` + 9 and runs up to the
        // next line break. With `at` 20 and the break at 61, that is 61 - 20 - 9 = 32 characters.
        tokens.push_back(
            at == std::string::npos ? "" : body.substr(at + 9, body.find('\n', at + 9) - at - 9));
    }
    return tokens;
}

// Player `t` asks whether "bench1" exists (typ 4, one read).
bool lookUp(httplib::Client& c, const std::vector<std::string>& tokens, int t) {
    std::string name = "bench" + std::to_string(t);
    httplib::Params p = {{"name", name},
                         {"hash", md5Hex(name + kSecret)},
                         {"typ", "4"},
                         {"key", "name"},
                         {"values", "bench1"}};
    // The thread number picks both the name and the token, so seed() must have signed in at least
    // as many players as there are clients.
    auto res = c.Post("/kx_DataBase.php",
                      {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(t)]}}, p);
    return res && res->status == 200 && res->body == "success";
}

// `bare` is the yardstick's rate; when it is 0 the share prints as 0 rather than dividing by it.
void report(const char* name, const Result& r, double bare) {
    std::printf("  %-34s %9.0f req/s  %5.1f %% of bare  errors %ld\n", name, r.rate,
                bare > 0 ? 100 * r.rate / bare : 0, r.errors);
}

// Runs updates, look-ups and rankings in turn on one server, so the later phases read the table
// the updates have changed.
void runEngine(const char* engine, std::unique_ptr<Storage> storage,
               const std::filesystem::path& dir, int clients, double seconds, double bare) {
    Running r(benchSettings(dir, 1, 8192), std::move(storage));
    // The 1000 extra accounts also guarantee that the ranking can fill its 100 lines, which the
    // check further down insists on.
    auto tokens = seed(r, clients, 1000);
    std::printf("%s (%d clients, %.0f s each)\n", engine, clients, seconds);
    // Each client is one player ending matches: one more kill and death, ten more score.
    auto update = drive(r.port, clients, seconds, [&](httplib::Client& c, int t, long i) {
        std::string name = "bench" + std::to_string(t);
        // The values sent are new totals, not increments, and start from what seed() stored.
        // Player 2 was seeded with 2 kills and score 15838, so its first request (i = 0) sends 3
        // kills, 1 death and score 15848.
        long kills = t + i + 1;
        long deaths = i + 1;
        long score = (t * 7919) % 100000 + 10 * (i + 1);
        httplib::Params p = {{"name", name},
                             {"hash", md5Hex(name + kSecret)},
                             {"id", "0"},
                             {"typ", "1"},
                             {"key", "kills|deaths|score"},
                             {"values", std::to_string(kills) + "|" + std::to_string(deaths) + "|" +
                                            std::to_string(score)}};
        auto res = c.Post("/kx_DataBase.php",
                          {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(t)]}}, p);
        return res && res->status == 200 && res->body == "success";
    });
    report("update user data (typ 1)", update, bare);
    // Read before the next phases start, so their requests cannot be in these figures.
    std::printf("    server-side median %.0f us, p99 %.0f us\n",
                r.backend->metrics().quantile(0.5) * 1e6,
                r.backend->metrics().quantile(0.99) * 1e6);
    auto exists = drive(r.port, clients, seconds,
                        [&](httplib::Client& c, int t, long) { return lookUp(c, tokens, t); });
    report("user exists (typ 4, a read)", exists, bare);
    auto ranking = drive(r.port, clients, seconds, [&](httplib::Client& c, int t, long) {
        auto res = c.Post("/kx_Ranking.php",
                          {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(t)]}},
                          httplib::Params{{"top", "100"}});
        return res && res->status == 200 &&
               std::count(res->body.begin(), res->body.end(), '\n') == 100;
    });
    report("ranking top 100", ranking, bare);
}

// Client-side latencies of `clients` keep-alive clients looking up a user for `seconds`.
struct Latencies {
    std::vector<double> seconds;
    long errors = 0;

    // Sorts in place and takes the sample at the rounded-down position, without interpolating.
    // With 200 samples, 0.99 gives 0.99 * 199 = 197.01, so index 197; 1.0 gives the largest. With
    // no samples it returns 0.
    double percentile(double p) {
        if (seconds.empty()) return 0;
        std::sort(seconds.begin(), seconds.end());
        auto at = static_cast<std::size_t>(p * static_cast<double>(seconds.size() - 1));
        return seconds[at];
    }
};

// Uses drive() for its threads and timing but drops its rate, keeping one time per request, failed
// ones included. drive() joins its clients before returning, so `all` can be returned without the
// lock.
Latencies lookUps(Running& r, const std::vector<std::string>& tokens, int clients, double seconds) {
    std::mutex mutex;
    Latencies all;
    drive(r.port, clients, seconds, [&](httplib::Client& c, int t, long) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = lookUp(c, tokens, t);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Locked only after the time is taken, so waiting for other clients to store theirs does
        // not count as latency.
        std::lock_guard lock(mutex);
        all.seconds.push_back(took);
        if (!ok) ++all.errors;
        return ok;
    });
    return all;
}

// Normal requests before and while `slow` connections, each from its own loopback
// address, send one header line every 2 s and never finish their request.
void underSlowClients(const std::filesystem::path& dir, int slow, int clients, double seconds) {
    Running r(benchSettings(dir, 1, 8192), openSqliteStorage((dir / "slow.sqlite").string(), 32));
    auto tokens = seed(r, clients, 10);
    // Takes its own copy because percentile() reorders the samples.
    auto print = [](const char* when, Latencies l) {
        std::printf(
            "  %-30s p50 %7.2f ms  p99 %7.2f ms  max %8.2f ms  (%zu requests, %ld failed)\n", when,
            l.percentile(0.5) * 1e3, l.percentile(0.99) * 1e3, l.percentile(1.0) * 1e3,
            l.seconds.size(), l.errors);
    };
    std::printf("user look-up (typ 4), %d clients, %d slow connections\n", clients, slow);
    // Both measurements use the same server, accounts and tokens, so the slow connections are what
    // sets the second apart.
    print("without slow connections", lookUps(r, tokens, clients, seconds));
    // Declared after r, so it is destroyed first, while the server is still running.
    testing::Trickle attack(r.port, slow, std::chrono::milliseconds(2000));
    // Gives the slow connections a second to get established before the second measurement starts.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    print("while they trickle", lookUps(r, tokens, clients, seconds));
    std::printf("  slow connections the server ended: %d\n", attack.closedByServer());
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    int clients = 8;
    int slow = 200;
    bool postgres = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::printf(
                "bench_backend_load [--seconds N] [--clients N] [--slow N] [--no-postgres]\n"
                "                   [--no-ranking-cache]\n"
                "  --seconds N   length of each measured phase (3)\n"
                "  --clients N   keep-alive clients on loopback (8)\n"
                "  --slow N      slow connections in the last phase, 0 to skip it (200)\n"
                "  --no-postgres       SQLite only (no throwaway PostgreSQL cluster)\n"
                "  --no-ranking-cache  measure the ranking query itself\n");
            return 0;
        }
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--clients") && i + 1 < argc)
            clients = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--slow") && i + 1 < argc)
            slow = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-postgres"))
            postgres = false;
        else if (!std::strcmp(argv[i], "--no-ranking-cache"))
            gRankingCache = false;
    }
    // The PostgreSQL figures are measured with its commits made durable, as in production.
    ::setenv("KORVO_PG_FSYNC", "1", 0);
    // The process id keeps runs at the same time out of each other's databases.
    auto dir =
        std::filesystem::temp_directory_path() / ("korvo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    // The yardstick: the same library answering a constant text, set up like ours.
    httplib::Server bare;
    // The library takes ownership of the returned pool. A keep-alive connection holds a pool
    // thread while it is open, so up to 32 clients are served at once.
    bare.new_task_queue = [] { return new httplib::ThreadPool(32); };
    bare.set_tcp_nodelay(true);
    bare.set_keep_alive_max_count(1000);
    bare.Post("/kx_Init.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    // Bound before the thread starts, so clients have a port to connect to at once.
    int barePort = bare.bind_to_any_port("127.0.0.1");
    std::thread bareThread([&] { bare.listen_after_bind(); });
    auto bareResult = drive(barePort, clients, seconds, [](httplib::Client& c, int, long) {
        auto res = c.Post("/kx_Init.php", httplib::Params{{"typ", "1"}});
        return res && res->body == "ok";
    });
    bare.stop();
    bareThread.join();
    std::printf("bare cpp-httplib, constant text       %9.0f req/s\n", bareResult.rate);

    runEngine("SQLite", openSqliteStorage((dir / "bench.sqlite").string(), 32), dir, clients,
              seconds, bareResult.rate);
    if (postgres) {
        // If the cluster cannot be started or its run throws, the reason is printed and the
        // remaining phases still run.
        try {
            runEngine("PostgreSQL", testing::PgCluster::get().freshStorage(32), dir, clients,
                      seconds, bareResult.rate);
        } catch (const std::exception& e) {
            std::printf("PostgreSQL: %s\n", e.what());
        }
    }

    // Sign-ins at the production cost (the settings' defaults).
    {
        // The block ends this server before the slow-connection phase, so the two never compete
        // for the machine.
        BackendSettings defaults;
        Running r(benchSettings(dir, defaults.argonOpsLimit, defaults.argonMemLimit),
                  openSqliteStorage((dir / "signin.sqlite").string(), 32));
        // No player signs in beforehand: the accounts are only inserted, one per client, because
        // signing in is what gets measured.
        seed(r, 0, clients);
        auto signIn = drive(r.port, clients, seconds, [&](httplib::Client& c, int t, long) {
            auto res = c.Post(
                "/kx_Login.php",
                httplib::Params{{"name", "bench" + std::to_string(t)}, {"password", "benchpass"}});
            // A successful answer carries more lines after "success", so only its beginning is
            // compared; rfind from position 0 tests just that.
            return res && res->status == 200 && res->body.rfind("success", 0) == 0;
        });
        std::printf(
            "sign-in, Argon2id ops %d mem %zu MiB, %d at once: %.1f sign-ins/s (errors %ld)\n",
            defaults.argonOpsLimit, defaults.argonMemLimit >> 20, defaults.argonConcurrency,
            signIn.rate, signIn.errors);
    }
    if (slow > 0) underSlowClients(dir, slow, clients, seconds);
    std::error_code ec;
    // Every server that used the directory has gone out of scope by now. With ec, a failed removal
    // leaves files behind instead of throwing.
    std::filesystem::remove_all(dir, ec);
    return 0;
}
