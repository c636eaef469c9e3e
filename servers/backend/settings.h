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
    std::string database;  // "sqlite:PATH" or "postgresql://..."; empty: the user's data folder
    std::string tlsCert;   // both set: HTTPS
    std::string tlsKey;
    int threads = 32;  // request threads; a keep-alive connection holds one
    std::size_t maxBodyBytes = 64 * 1024;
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
    int maxLoginAttempts = 5;     // per account, then blocked
    int maxAddressAttempts = 20;  // per address, then blocked
    std::int64_t loginBlockSeconds = 300;
    std::int64_t sessionLifetimeSeconds = 30 * 24 * 3600;
    std::int64_t resetKeyLifetimeSeconds = 1800;
    std::string outboxDir;                             // mail is written here, one file a message
    std::string publicUrl = "http://127.0.0.1:8080/";  // base address used in mailed links

    // Sane bounds on what one request may add.
    std::int64_t maxCoinsPerRequest = 10000;
    std::int64_t maxKillsPerRequest = 500;
    std::int64_t maxDeathsPerRequest = 500;
    std::int64_t maxScorePerRequest = 100000;
    std::int64_t maxPlayTimePerRequest = 4 * 3600;
    std::int64_t maxClanScorePerRequest = 100000;
    std::size_t maxValueBytes = 8192;  // one saved value ("friends", "meta" ...)
    std::size_t maxTicketBytes = 2000;
    int maxRanking = 100;
    int rankingCacheMilliseconds = 1000;  // how stale the ranking may be

    // Clans and shop.
    std::int64_t createClanPrice = 1500;
    int clanMemberLimit = 20;
    bool deleteEmptyClans = true;
    std::string gameDataFile = "assets/GameData.json";  // weapon table, AllWeapons[].Price
    std::string playerSelectorFile = "assets/PlayerSelector.json";  // skins, AllPlayers[].Price
    std::string shopDataFile = "assets/ShopData.json";  // coin packs, CoinsPacks[].ID/Amount
};

// The default database: a file in the user's data folder.
std::string defaultDatabaseUrl();

// Fills `settings` from a JSON config file (keys in snake_case, e.g. "secret_key").
// Returns an error text, or empty on success.
std::string loadConfigFile(const std::string& path, BackendSettings& settings);
// Applies KORVO_SECRET_KEY, KORVO_ANSWER_IV, KORVO_LOCAL_SALT, KORVO_RSA_KEY_FILE and the
// other KORVO_* variables that are set.
std::string loadEnvironment(BackendSettings& settings);
// What must hold before the server starts; empty when fine.
std::string validate(const BackendSettings& settings);

std::optional<AnswerIv> parseAnswerIv(const std::string& text);

}  // namespace backend
