// korvo-backend: the account backend daemon. Reads its settings (command line, config file,
// environment), opens and upgrades the database, checks that it takes a write, and serves
// until SIGINT or SIGTERM.
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <thread>

#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"
#include "servers/backend/mailer.h"
#include "servers/backend/settings.h"
#include "servers/common/daemon_log.h"
#include "servers/common/host_port.h"
#include "servers/common/signal_watcher.h"
#include "servers/common/version.h"

namespace {

using namespace backend;

// Settings from the command line over the config file over the environment's secrets.
// Exit status 2 with the reason on a bad flag or file; -1 to go on.
int readSettings(int argc, char** argv, BackendSettings& settings) {
    CLI::App app{"korvo-backend: the account backend server"};
    app.set_version_flag("--version", std::string("korvo-backend ") + daemonkit::version());
    // The flags land in locals first, where empty means not given, so they can be laid over the
    // settings after the file and the environment have been read.
    std::string listen, db, config, tlsCert, tlsKey, logFile;
    std::vector<std::string> staff, metricsAllow;
    bool quiet = false;
    app.add_option("--listen", listen, "HOST:PORT to listen on (default 127.0.0.1:8080)");
    app.add_option("--db", db,
                   "sqlite:PATH or postgresql://... (default: backend.sqlite in the data folder)");
    app.add_option("--config", config, "JSON config file")->check(CLI::ExistingFile);
    app.add_option("--staff", staff, "make this existing account an administrator (repeatable)");
    app.add_option("--metrics-allow", metricsAllow,
                   "address besides loopback that may read /metrics (repeatable)");
    app.add_option("--tls-cert", tlsCert, "PEM certificate: serve HTTPS");
    app.add_option("--tls-key", tlsKey, "PEM private key of the certificate");
    app.add_option("--log-file", logFile,
                   "append the log here instead of the console (reopened on SIGHUP)");
    app.add_flag("--quiet", quiet, "no log line per request");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive here as exceptions; app.exit prints their text and
        // returns 0. Every other parse error becomes status 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    auto refuse = [](const std::string& why) {
        std::fprintf(stderr, "korvo-backend: %s\n", why.c_str());
        return 2;
    };
    std::string error;
    // The sources are read in this order so that the flags, applied last, win over what is already
    // in the settings.
    if (!config.empty() && !loadConfigFile(config, settings, error)) return refuse(error);
    if (!loadEnvironment(settings, error)) return refuse(error);
    if (!listen.empty()) {
        const auto where = daemonkit::parseHostPort(listen, error);
        if (!where) return refuse("--listen: " + error);
        settings.listenHost = where->host;
        settings.listenPort = where->port;
    }
    if (!db.empty()) settings.database = db;
    // The two lists grow instead of being replaced: two names already in the settings and one
    // --staff make three.
    for (auto& s : staff) settings.staff.push_back(s);
    for (auto& a : metricsAllow) settings.metricsAllow.push_back(a);
    if (!tlsCert.empty()) settings.tlsCert = tlsCert;
    if (!tlsKey.empty()) settings.tlsKey = tlsKey;
    if (!logFile.empty()) settings.logFile = logFile;
    // The flag can only turn request lines off; without it the setting keeps its value.
    if (quiet) settings.logRequests = false;
    // Defaults come after every source, so they see what is still unset, and before validate, so
    // that the check covers the final values.
    applyDefaults(settings);
    if (!validate(settings, error)) return refuse(error);
    return -1;
}

// Returns the exit status: 2 when the TLS files do not load, 1 when the port cannot be had or
// serving fails, 0 after an orderly stop. The locals are destroyed in reverse, so the signal
// watcher and the mailer go before the server and the backend.
int serve(const BackendSettings& settings) {
    auto storage = openStorage(settings.database, settings.threads);
    // Has to come before the next line, which moves the storage into the backend and leaves this
    // pointer null.
    spdlog::info("storage: {}", storage->describe());
    Backend backend(settings, std::move(storage));
    // grantStaff hands back the names it found no account for; they earn a warning and do not stop
    // the start.
    for (const auto& name : backend.grantStaff(settings.staff))
        spdlog::warn("--staff {}: no such account", name);
    HttpServer server(backend);
    std::string error;
    if (!server.ok(error)) {
        spdlog::error("{}", error);
        return 2;
    }
    if (server.bind(settings.listenHost, settings.listenPort, error) < 0) {
        spdlog::error("{}", error);
        return 1;
    }
    // Started only once the port is ours, so a second daemon refused at bind sends nothing from
    // the outbox.
    Mailer mailer(settings);
    spdlog::info("{}", mailer.describe());
    if (settings.requireEmailVerification && settings.publicUrl.empty())
        spdlog::info("mailed links point to {} (set public_url for another address)",
                     backend.linkBase());
    // The handler holds a reference to the server, so the watcher is declared after it and is gone
    // before it.
    daemonkit::SignalWatcher signals([&](int) { server.stop(); });
    spdlog::info("korvo-backend listening on {}", backend.servedBase());
    // Blocks this thread until the handler above calls stop(), or until serving fails.
    const bool served = server.serve();
    spdlog::info("korvo-backend stopped");
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that only the watcher ever sees the signals.
    daemonkit::SignalWatcher::blockSignals();
    try {
        BackendSettings settings;
        // Zero or more is a finished run, such as 0 after --version or 2 after a bad flag; only -1
        // goes on to serve.
        if (const int rc = readSettings(argc, argv, settings); rc >= 0) return rc;
        std::string error;
        // The log's destination is itself a setting, so problems up to this point are printed to
        // stderr directly.
        if (!daemonkit::setupLogging(settings.logFile, error)) {
            std::fprintf(stderr, "korvo-backend: %s\n", error.c_str());
            return 2;
        }
        return serve(settings);
    } catch (const std::exception& e) {
        // Whatever is thrown while starting or serving, such as by openStorage, ends the daemon
        // with its reason logged and status 1.
        spdlog::error("{}", e.what());
        return 1;
    }
}
