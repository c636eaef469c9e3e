// The command line of korvo-roomd (CLI11).
#include "servers/room/daemon_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>

#include "platform/identity/key_pair.h"
#include "platform/identity/nickname_rules.h"
#include "platform/paths/install_paths.h"
#include "servers/common/cli_config.h"
#include "servers/common/host_port.h"
#include "servers/common/version.h"

namespace roomd {
namespace {

// The game data of the assets folder (platform/paths/install_paths.h).
std::filesystem::path defaultGameData() { return paths::assetsDir() / "GameData.json"; }

}  // namespace

// Registers each flag against a field of one DaemonOptions, parses argv, then merges the JSON
// config, and only after that checks and derives values, so both sources go through the same later
// checks. A result comes back only at the very end; each earlier return sets exitCode and gives
// nullopt. Failures found after argv has been parsed print one line to stderr and use exit code 2,
// while the parser picks its own codes.
std::optional<DaemonOptions> parseDaemonOptions(int argc, char** argv, int& exitCode) {
    // CLI11 keeps references to these fields and writes into them during the parse, so a flag that
    // is not given leaves the field's initial value standing as the default.
    DaemonOptions options;
    // Set before the flags are registered, because capture_default_str() copies the value a
    // variable holds at that moment into the help text.
    options.transport.listen = "127.0.0.1:5055";
    // Kept as one comma-separated string until argv and the config file have both had their say;
    // it is split into core.regions further down.
    std::string regions = "eu";
    CLI::App app{"korvo-roomd: the realtime room service over UDP"};
    app.set_version_flag("--version", std::string("korvo-roomd ") + daemonkit::version());
    std::string configFile;
    app.add_option("--config", configFile,
                   "JSON file of these flags' values, keys in snake_case (\"max_connections\"); "
                   "a flag on the command line wins");
    app.add_option("--log-file", options.logFile,
                   "Append the log here instead of the console (reopened on SIGHUP)");
    app.add_option("--listen", options.transport.listen,
                   "UDP address to serve on (host:port; port 0 picks one)")
        ->capture_default_str();
    app.add_option("--regions", regions, "Region tokens served, comma separated (eu,us,...)")
        ->capture_default_str();
    // At 50 flushes per second a message can wait up to 20 ms; 0 is accepted because it means no
    // waiting, not no sending.
    app.add_option("--send-rate", options.sendRate,
                   "Outgoing flushes per second (0: after every turn)")
        ->check(CLI::Range(0, 1000))
        ->capture_default_str();
    app.add_option("--metrics", options.metrics, "Serve Prometheus metrics over HTTP on host:port");
    app.add_option("--max-connections", options.transport.maxConnections,
                   "Connections at once (at most 4095)")
        ->check(CLI::Range(1, 4095))
        ->capture_default_str();
    // The upper bound is 1 MiB. The transport has no flag of its own for this: its limit is copied
    // from this one at the end of the function.
    app.add_option("--max-message-bytes", options.core.maxMessageBytes,
                   "Larger incoming messages are dropped")
        ->check(CLI::Range(256, 1 << 20))
        ->capture_default_str();
    app.add_option("--max-rooms", options.core.maxRoomsPerRegion, "Rooms per region")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    // Parsed through an int that starts from the field's default. The range 0 to 255 is what a
    // std::uint8_t holds, so the cast back after parsing loses nothing; raising the bound here
    // alone would make 256 wrap to 0, which means no cap.
    int maxPlayers = options.core.maxPlayersPerRoom;
    app.add_option("--max-players", maxPlayers, "Cap on a room's capacity (0: none)")
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
    app.add_option("--max-cache", options.core.maxCacheEntriesPerRoom,
                   "Cached events, objects and buffered calls a room's master may hold; every "
                   "other player this divided by the room's capacity")
        ->check(CLI::Range(0, 1000000))
        ->capture_default_str();
    // Both bounds are written as std::size_t because Range takes two values of one type and 1 <<
    // 34 (16 GiB) does not fit an int.
    app.add_option("--max-cache-bytes", options.core.maxCacheBytesPerRoom,
                   "Bytes of a room's cache its master may hold; every other player this "
                   "divided by the room's capacity")
        ->check(CLI::Range(std::size_t(0), std::size_t(1) << 34))
        ->capture_default_str();
    app.add_option("--max-cache-bytes-total", options.core.maxCacheBytesTotal,
                   "Bytes of all rooms' caches together")
        ->check(CLI::Range(std::size_t(0), std::size_t(1) << 40))
        ->capture_default_str();
    app.add_option("--max-property-keys", options.core.maxPropertyKeys,
                   "Keys of a room's properties, and of each player's")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--max-property-bytes", options.core.maxPropertyBytes,
                   "Bytes of a room's properties (keys and values as sent), and of each player's")
        ->check(CLI::Range(64, 1 << 24))
        ->capture_default_str();
    app.add_option("--password-slow-after", options.core.passwordSlowAfter,
                   "Wrong room passwords a connection may give in a minute before each next "
                   "try must wait")
        ->check(CLI::Range(0, 100000))
        ->capture_default_str();
    app.add_option("--password-close-after", options.core.passwordCloseAfter,
                   "Failed room password tries in a minute that close the connection")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    // The bound of 30000 equals the 30 s ceiling in the help text. By that text, a first wait of
    // 1000 grows to 2, 4, 8 and 16 seconds and then stays at 30.
    app.add_option("--password-delay-ms", options.core.passwordDelayMs,
                   "The first wait after too many wrong passwords, doubled with each more "
                   "(at most 30 s)")
        ->check(CLI::Range(0, 30000))
        ->capture_default_str();
    app.add_option("--max-relay-bytes-per-second", options.core.maxRelayBytesPerSecond,
                   "Bytes of events, calls and stream updates one connection may have "
                   "relayed per second, a second's worth at once (0: no limit)")
        ->check(CLI::Range(std::size_t(0), std::size_t(1) << 34))
        ->capture_default_str();
    app.add_option("--max-seat-ttl-ms", options.core.maxPlayerTtlMs,
                   "Longest an inactive seat may be kept")
        ->capture_default_str();
    app.add_option("--hello-timeout-ms", options.core.helloTimeoutMs,
                   "Close connections that never say hello")
        ->capture_default_str();
    // Sets only the upper timeout. The lower one has no flag and is pulled down after parsing if
    // it would exceed this value.
    app.add_option("--timeout-ms", options.transport.timeoutMaxMs,
                   "Drop a client silent for this long")
        ->check(CLI::Range(200, 120000))
        ->capture_default_str();
    app.add_option("--receive-buffer", options.transport.receiveBufferBytes,
                   "Socket receive buffer in bytes")
        ->capture_default_str();
    // Only the path is taken here; the key is loaded after the config merge, since the config file
    // may be what supplies the path.
    std::string ticketKeyFile;
    app.add_option("--ticket-key", ticketKeyFile,
                   "The account backend's room-ticket public key file: players need a ticket "
                   "for their name on the room, chat and voice services, others are guests");
    std::string gameDataFile;
    app.add_option("--game-data", gameDataFile,
                   "The game data asset whose staff names (GameTeam) only staff room tickets may "
                   "use (default: GameData.json of the assets folder)");
    app.add_flag("--quiet", options.quiet, "No log line per connection and room change");
    app.add_option("--cluster", options.cluster.redis,
                   "Serve as one node of a cluster whose nodes share rooms, players and lobby "
                   "chat through the Redis at redis://HOST:PORT (needs --advertise)");
    app.add_option("--advertise", options.cluster.advertise,
                   "With --cluster: HOST:PORT clients reach this node at");
    // ClusterNode::refreshMs() is a third of this, so the default 3000 refreshes every 1000 ms and
    // the minimum 300 every 100 ms.
    app.add_option("--cluster-ttl-ms", options.cluster.ttlMs,
                   "With --cluster: how long this node's entries last without a refresh (it "
                   "refreshes three times within); a node that dies leaves the lists within it")
        ->check(CLI::Range(300, 600000))
        ->capture_default_str();
    // Has to come before the parse, or the parser would reject these flags as unknown.
    addHostedServiceFlags(app, options.services);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version. exit() prints the matching text and returns
        // 0 for those two, nonzero for real errors, so a nullopt result does not by itself mean
        // failure.
        exitCode = app.exit(e);
        return std::nullopt;
    }
    std::string error;
    // Runs after the parse because the path comes from argv, and before everything below so that
    // the checks see the merged values.
    if (!configFile.empty() && !daemonkit::applyJsonConfig(app, configFile, error)) {
        std::fprintf(stderr, "korvo-roomd: %s\n", error.c_str());
        exitCode = 2;
        return std::nullopt;
    }

    options.core.maxPlayersPerRoom = static_cast<std::uint8_t>(maxPlayers);
    // Drops whatever regions the struct starts with; otherwise the tokens would be added to them.
    options.core.regions.clear();
    // Walks the list comma by comma. For "eu,,us" it takes "eu" at 0, skips the empty token at 3
    // and takes "us" at 4. The <= lets a trailing comma put start at size(), where substr still
    // yields an empty token. Spaces and repeated names are kept as typed.
    std::size_t start = 0;
    while (start <= regions.size()) {
        const auto comma = regions.find(',', start);
        const auto token =
            regions.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!token.empty()) options.core.regions.push_back(token);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Reached with an empty string or one made only of commas.
    if (options.core.regions.empty()) {
        std::fprintf(stderr, "korvo-roomd: --regions names no region\n");
        exitCode = 2;
        return std::nullopt;
    }
    // Only whether the address parses matters here; the string itself stays in the options for the
    // transport.
    if (!daemonkit::parseHostPort(options.transport.listen, error)) {
        std::fprintf(stderr, "korvo-roomd: --listen: %s\n", error.c_str());
        exitCode = 2;
        return std::nullopt;
    }
    if (!options.metrics.empty() && !daemonkit::parseHostPort(options.metrics, error)) {
        std::fprintf(stderr, "korvo-roomd: --metrics: %s\n", error.c_str());
        exitCode = 2;
        return std::nullopt;
    }
    // True when exactly one of the two is set. Both empty means a single node without a cluster,
    // both set goes on to the checks below.
    if (options.cluster.redis.empty() != options.cluster.advertise.empty()) {
        std::fprintf(stderr, "korvo-roomd: --cluster and --advertise go together\n");
        exitCode = 2;
        return std::nullopt;
    }
    if (!options.cluster.redis.empty()) {
        // Filled only to satisfy parseRedisUrl and then dropped; what is passed on is the URL text
        // in options.cluster.
        std::string host;
        int port = 0;
        if (!parseRedisUrl(options.cluster.redis, host, port, error)) {
            std::fprintf(stderr, "korvo-roomd: --cluster: %s\n", error.c_str());
            exitCode = 2;
            return std::nullopt;
        }
        if (!daemonkit::parseHostPort(options.cluster.advertise, error)) {
            std::fprintf(stderr, "korvo-roomd: --advertise: %s\n", error.c_str());
            exitCode = 2;
            return std::nullopt;
        }
    }
    if (!ticketKeyFile.empty()) {
        // Loaded at startup so that an unreadable key ends the launch instead of leaving the
        // daemon running without ticket checks.
        const auto key = identity::loadPublicKey(ticketKeyFile, &error);
        if (!key) {
            std::fprintf(stderr, "korvo-roomd: --ticket-key %s: %s\n", ticketKeyFile.c_str(),
                         error.c_str());
            exitCode = 2;
            return std::nullopt;
        }
        // The room core and the hosted services get the same key, so one ticket issuer covers them
        // all. Change both lines together.
        options.core.ticketKey = *key;
        options.services.useTicketKey(*key);
    }
    // An operator's file must load; the default may be absent (an install without assets).
    const std::filesystem::path gameData =
        gameDataFile.empty() ? defaultGameData() : std::filesystem::path(gameDataFile);
    // With an error_code, exists() reports trouble by returning false instead of throwing, so a
    // default path that cannot be examined counts as absent.
    std::error_code ec;
    if (!gameDataFile.empty() || std::filesystem::exists(gameData, ec)) {
        // A default file that exists but cannot be read also stops the start with code 2; only its
        // absence is tolerated.
        auto staff = identity::readStaffNicknames(gameData, &error);
        if (!staff) {
            std::fprintf(stderr, "korvo-roomd: --game-data %s\n", error.c_str());
            exitCode = 2;
            return std::nullopt;
        }
        options.core.staffNicknames = std::move(*staff);
    } else {
        // A notice, not an error: startup continues with staffNicknames as it was. It is printed
        // even with --quiet.
        std::fprintf(stderr, "korvo-roomd: no game data at %s: no staff names are reserved\n",
                     gameData.string().c_str());
    }
    // ENet's minimum timeout must not exceed the maximum the operator chose.
    options.transport.timeoutMinMs =
        std::min(options.transport.timeoutMinMs, options.transport.timeoutMaxMs);
    // Copied last, when flags and config have settled the value, so the transport and the room
    // core share one message limit.
    options.transport.maxMessageBytes = options.core.maxMessageBytes;
    exitCode = 0;
    return options;
}

}  // namespace roomd
