// korvo-backend: the account backend daemon.
#include <pthread.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <thread>

#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"
#include "servers/backend/settings.h"

int main(int argc, char** argv) {
    using namespace backend;
    CLI::App app{"korvo-backend: the account backend server"};
    std::string listen;
    std::string db;
    std::string config;
    std::vector<std::string> staff;
    std::vector<std::string> metricsAllow;
    std::string tlsCert;
    std::string tlsKey;
    bool quiet = false;
    app.add_option("--listen", listen, "HOST:PORT to listen on (default 127.0.0.1:8080)");
    app.add_option("--db", db,
                   "sqlite:PATH or postgresql://... (default: a file in the user's data folder)");
    app.add_option("--config", config, "JSON config file")->check(CLI::ExistingFile);
    app.add_option("--staff", staff, "make this existing account an administrator (repeatable)");
    app.add_option("--metrics-allow", metricsAllow,
                   "address besides loopback that may read /metrics (repeatable)");
    app.add_option("--tls-cert", tlsCert, "PEM certificate: serve HTTPS");
    app.add_option("--tls-key", tlsKey, "PEM private key of the certificate");
    app.add_flag("--quiet", quiet, "no log line per request");
    CLI11_PARSE(app, argc, argv);

    BackendSettings settings;
    if (!config.empty()) {
        if (auto err = loadConfigFile(config, settings); !err.empty()) {
            spdlog::error("{}", err);
            return 2;
        }
    }
    if (auto err = loadEnvironment(settings); !err.empty()) {
        spdlog::error("{}", err);
        return 2;
    }
    if (!listen.empty()) {
        auto colon = listen.rfind(':');
        if (colon == std::string::npos) {
            spdlog::error("--listen wants HOST:PORT");
            return 2;
        }
        settings.listenHost = listen.substr(0, colon);
        try {
            settings.listenPort = std::stoi(listen.substr(colon + 1));
        } catch (const std::exception&) {
            spdlog::error("--listen wants HOST:PORT");
            return 2;
        }
    }
    if (!db.empty()) settings.database = db;
    if (settings.database.empty()) settings.database = defaultDatabaseUrl();
    for (auto& s : staff) settings.staff.push_back(s);
    for (auto& a : metricsAllow) settings.metricsAllow.push_back(a);
    if (!tlsCert.empty()) settings.tlsCert = tlsCert;
    if (!tlsKey.empty()) settings.tlsKey = tlsKey;
    if (quiet) settings.logRequests = false;
    if (auto err = validate(settings); !err.empty()) {
        spdlog::error("{}", err);
        return 2;
    }

    // Signals go to one thread that stops the server; the others never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        auto storage = openStorage(settings.database, settings.threads);
        spdlog::info("storage: {}", storage->describe());
        Backend backend(settings, std::move(storage));
        for (const auto& name : backend.grantStaff(settings.staff)) {
            spdlog::warn("--staff {}: no such account", name);
        }
        HttpServer server(backend);
        std::string error;
        if (!server.ok(&error)) {
            spdlog::error("{}", error);
            return 2;
        }
        int port = server.bind(settings.listenHost, settings.listenPort);
        if (port < 0) {
            spdlog::error("cannot listen on {}:{}", settings.listenHost, settings.listenPort);
            return 1;
        }
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&signals, &sig);
            spdlog::info("signal {}: stopping", sig);
            server.stop();
        });
        spdlog::info("korvo-backend listening on {}://{}:{}",
                     settings.tlsCert.empty() ? "http" : "https", settings.listenHost, port);
        bool served = server.serve();
        // Wake the waiter when serving ended without a signal.
        if (waiter.joinable()) {
            pthread_kill(waiter.native_handle(), SIGTERM);
            waiter.join();
        }
        spdlog::info("korvo-backend stopped");
        return served ? 0 : 1;
    } catch (const std::exception& e) {
        spdlog::error("{}", e.what());
        return 1;
    }
}
