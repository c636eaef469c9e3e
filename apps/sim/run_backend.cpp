// The run's account backend, in this process or elsewhere.
#include "apps/sim/run_backend.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>

#include "account/kx_data_base_utils.h"
#include "platform/engine/world.h"
#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"

namespace sim {

namespace fs = std::filesystem;

// Puts an account backend behind one object, whether it runs in this process or is reached by
// address. StartLocal makes a folder, fills the settings, opens the storage, binds the HTTP server
// and then serves on a thread of its own; Remote sets just the address and the secret. The
// destructor goes backwards: the server is stopped and its thread joined before the server is
// freed, then the backend it refers to, and last the folder with the backend's files. After Remote
// the pointers are null and the folder is empty, so nothing is stopped or deleted.
RunBackend::~RunBackend() {
    if (http_) http_->stop();
    if (serving_.joinable()) serving_.join();
    http_.reset();
    backend_.reset();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

std::unique_ptr<RunBackend> RunBackend::StartLocal(const LocalBackendOptions& o,
                                                   std::string& error) {
    static std::atomic<int> runs{0};
    // The backend's own log lines (with their wall-clock stamps) go to stderr: stdout is
    // what the players saw, the same on every run.
    if (!spdlog::get("korvo-sim-backend"))
        spdlog::set_default_logger(spdlog::stderr_color_mt("korvo-sim-backend"));
    // Each early return below destroys b, so the destructor also clears up after a start that
    // failed halfway.
    std::unique_ptr<RunBackend> b(new RunBackend);
    // Process id and counter keep runs apart: tag "account" in process 4242 gives
    // korvo-sim-account-4242-0, then -1 for the next backend of the same process.
    b->folder_ =
        fs::temp_directory_path() / ("korvo-sim-" + o.folderTag + "-" + std::to_string(::getpid()) +
                                     "-" + std::to_string(runs++));
    std::error_code ec;
    // A folder left by an earlier process with the same id would bring its old accounts along.
    fs::remove_all(b->folder_, ec);
    fs::create_directories(b->folder_ / "outbox", ec);
    if (ec) {
        error = "cannot make the backend's folder " + b->folder_.string() + ": " + ec.message();
        return nullptr;
    }

    backend::BackendSettings settings;
    settings.secretKey = kx_DataBaseUtils::GenerateKey(32);  // this run's shared secret
    settings.requireEmailVerification = o.requireEmailVerification;
    settings.argonOpsLimit = 1;  // throwaway accounts: the cheapest hash that is still one
    settings.argonMemLimit = 8192;
    settings.outboxDir = (b->folder_ / "outbox").string();
    settings.logRequests = false;
    settings.threads = 4;
    settings.maxLoginAttempts = o.maxLoginAttempts;
    for (const auto& [name, key] : o.identityProviders)
        settings.identityProviders[name] = identity::publicKeyLine(key);
    if (o.roomTickets) {
        // The secret half goes to a file that the backend reads by path; the object keeps the
        // public half for ticketKey().
        const identity::KeyPair keys = identity::KeyPair::generate();
        const fs::path secret = b->folder_ / "tickets.secret";
        if (!identity::saveKeyPair(keys, secret, b->folder_ / "tickets.public", &error))
            return nullptr;
        settings.ticketKeyFile = secret.string();
        b->ticketKey_ = keys.publicKey;
    }
    const fs::path assets = engine::defaultAssetsDir();
    // An asset file that is not there leaves its setting empty instead of naming a missing path.
    for (auto [file, field] : {std::pair{"GameData.json", &settings.gameDataFile},
                               std::pair{"PlayerSelector.json", &settings.playerSelectorFile},
                               std::pair{"ShopData.json", &settings.shopDataFile}})
        *field = fs::exists(assets / file) ? (assets / file).string() : std::string();

    try {
        b->backend_ = std::make_unique<backend::Backend>(
            settings, backend::openSqliteStorage((b->folder_ / "accounts.sqlite").string(), 2));
    } catch (const std::exception& e) {
        error = std::string("the backend did not start: ") + e.what();
        return nullptr;
    }
    b->http_ = std::make_unique<backend::HttpServer>(*b->backend_);
    // Port 0 lets the system pick a free port, which bind returns.
    const int port = b->http_->bind("127.0.0.1", 0, error);
    if (port <= 0) return nullptr;
    // The thread holds the raw server pointer, so the server must live until the destructor has
    // joined.
    b->serving_ = std::thread([http = b->http_.get()] { http->serve(); });
    b->baseUrl_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    b->secretKey_ = settings.secretKey;
    return b;
}

std::unique_ptr<RunBackend> RunBackend::Remote(std::string baseUrl, std::string secretKey) {
    std::unique_ptr<RunBackend> b(new RunBackend);
    if (baseUrl.empty() || baseUrl.back() != '/') baseUrl += '/';
    b->baseUrl_ = std::move(baseUrl);
    b->secretKey_ = std::move(secretKey);
    return b;
}

}  // namespace sim
