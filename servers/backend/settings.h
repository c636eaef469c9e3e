// Every setting of an installation, with its default in one place. Secrets come from
// the config file or the environment, never from the code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "servers/backend/crypto.h"

namespace backend {

struct BackendSettings {
    // Where to listen and what to serve.
    std::string listenHost = "127.0.0.1";
    int listenPort = 8080;
    std::string database;  // "sqlite:PATH" or "postgresql://..."; empty: backend.sqlite in dataDir
    std::string dataDir;   // empty: the user's data folder ($XDG_DATA_HOME/korvo ...)
    std::string logFile;   // empty: the console
    std::string tlsCert;   // both set: HTTPS
    std::string tlsKey;
    int threads = 32;  // request threads: requests being answered, not connections
    std::size_t maxBodyBytes = 64 * 1024;
    // A request's head and body must arrive within this time from its first byte; slower
    // ones are answered 408 and closed, so a client cannot hold a connection by trickling.
    int requestDeadlineMilliseconds = 5000;
    // Open connections one address may hold; more are answered 503 and closed.
    int maxConnectionsPerAddress = 64;
    std::vector<std::string> metricsAllow;  // addresses besides loopback that may read /metrics
    std::vector<std::string> staff;         // login names made administrators at start
    bool logRequests = true;

    // Secrets and fixed values shared with the clients.
    std::string secretKey;             // KORVO_SECRET_KEY
    std::optional<AnswerIv> answerIv;  // KORVO_ANSWER_IV: 32 hex digits (or 16 plain characters)
    std::string localSalt;   // KORVO_LOCAL_SALT: the clients' 13-byte salt, checked for form only
    std::string rsaKeyFile;  // KORVO_RSA_KEY_FILE: PEM private key for the key exchange
    bool perToPerEncryption = false;

    // Signed records (see platform/identity/RECORDS.md).
    std::string ticketKeyFile;  // secret key that signs room tickets
    std::int64_t ticketLifetimeSeconds = 12 * 3600;
    std::string storePublicKey;                            // verifies coin-pack receipts
    std::map<std::string, std::string> identityProviders;  // provider name -> public key

    // Accounts.
    std::string gameVersion = "1.0";
    int argonOpsLimit = 2;  // Argon2id cost; tests use the minimum
    std::size_t argonMemLimit = 64u << 20;
    int argonConcurrency = 4;  // hashes at once (each takes argonMemLimit)
    std::int64_t initialCoins = 1000;
    bool requireEmailVerification = true;
    bool canRegisterSameEmail = false;
    bool filterUserNames = true;
    std::vector<std::string> userNameFilters;
    bool playerCanChangeNick = true;
    int minPasswordLength = 5;
    int maxNameLength = 32;
    // Wrong sign-ins before a block: per account from one address and per address, each
    // in loginBlockSeconds; per account from all addresses together, in accountBlockSeconds.
    int maxLoginAttempts = 5;
    int maxAddressAttempts = 20;
    std::int64_t loginBlockSeconds = 300;
    int maxAccountAttempts = 100;
    std::int64_t accountBlockSeconds = 3600;
    std::int64_t sessionLifetimeSeconds = 30 * 24 * 3600;
    std::int64_t resetKeyLifetimeSeconds = 1800;
    // Mail is written to the outbox folder, one file a message (default: "outbox" in the
    // data folder); with smtpUrl set it is sent from there.
    std::string outboxDir;
    std::string publicUrl;  // base address of mailed links; empty: what the server listens on
    std::string smtpUrl;    // "smtp://host:587" (STARTTLS required) or "smtps://host:465"
    std::string smtpUser;
    std::string smtpPassword;  // KORVO_SMTP_PASSWORD
    std::string smtpCaFile;    // trusted certificates for the mail server; empty: the system's
    std::string mailFrom = "korvo@localhost";

    // Sane bounds on what one request may add.
    std::int64_t maxCoinsPerRequest = 10000;
    std::int64_t maxKillsPerRequest = 500;
    std::int64_t maxDeathsPerRequest = 500;
    std::int64_t maxScorePerRequest = 100000;
    std::int64_t maxPlayTimePerRequest = 4 * 3600;
    std::int64_t maxClanScorePerRequest = 100000;
    // Budgets over time for a player's own additions (staff are not bound): coins per day;
    // kills, deaths, score and clan score at most one request's bound per match length
    // (the shortest match the game offers); play time at most the time that passed.
    std::int64_t maxCoinsPerDay = 10000;
    std::int64_t matchSeconds = 300;
    std::size_t maxValueBytes = 8192;  // one saved value ("friends", "meta" ...)
    std::size_t maxTicketBytes = 2000;
    int maxRanking = 100;
    int rankingCacheMilliseconds = 1000;  // how stale the ranking may be

    // Clans and shop.
    std::int64_t createClanPrice = 1500;
    int clanMemberLimit = 20;
    bool deleteEmptyClans = true;
    // The shop's tables; a relative name is read from assetsDir.
    std::string assetsDir;                       // empty: the installation's assets folder
    std::string gameDataFile = "GameData.json";  // weapon table, AllWeapons[].Price
    std::string playerSelectorFile = "PlayerSelector.json";  // skins, AllPlayers[].Price
    std::string shopDataFile = "ShopData.json";              // coin packs, CoinsPacks[].ID/Amount
};

// The user's data folder: $XDG_DATA_HOME/korvo, else ~/.local/share/korvo.
std::string defaultDataDir();
// Fills what depends on other settings: dataDir, database, outboxDir and assetsDir.
void applyDefaults(BackendSettings& settings);
// `file` as the backend opens it: relative names are read from the assets folder.
std::string assetPath(const BackendSettings& settings, const std::string& file);

// Fills `settings` from a JSON config file (keys in snake_case, e.g. "secret_key"). False
// with every error in `error`, one a line (unknown keys, types, ranges, broken JSON with
// its position).
bool loadConfigFile(const std::string& path, BackendSettings& settings, std::string& error);
// Applies KORVO_SECRET_KEY, KORVO_ANSWER_IV, KORVO_LOCAL_SALT, KORVO_RSA_KEY_FILE,
// KORVO_SMTP_PASSWORD and the other KORVO_* variables that are set.
bool loadEnvironment(BackendSettings& settings, std::string& error);
// What must hold before the server starts; false with the reason.
bool validate(const BackendSettings& settings, std::string& error);

std::optional<AnswerIv> parseAnswerIv(const std::string& text);

}  // namespace backend
