// Reading settings from the config file and the environment.
#include "servers/backend/settings.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace backend {
namespace {

template <class T>
void take(const nlohmann::json& j, const char* key, T& out) {
    if (j.contains(key)) out = j.at(key).get<T>();
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

}  // namespace

std::string defaultDatabaseUrl() {
    std::string dir;
    if (const char* xdg = env("XDG_DATA_HOME")) {
        dir = std::string(xdg) + "/korvo";
    } else if (const char* home = env("HOME")) {
        dir = std::string(home) + "/.local/share/korvo";
    } else {
        dir = "korvo-data";
    }
    return "sqlite:" + dir + "/backend.sqlite";
}

std::optional<AnswerIv> parseAnswerIv(const std::string& text) {
    AnswerIv iv{};
    if (text.size() == 16) {
        for (std::size_t i = 0; i < 16; ++i) iv[i] = static_cast<std::uint8_t>(text[i]);
        return iv;
    }
    if (text.size() != 32) return std::nullopt;
    for (std::size_t i = 0; i < 16; ++i) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = digit(text[2 * i]);
        int lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        iv[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return iv;
}

std::string loadConfigFile(const std::string& path, BackendSettings& s) {
    std::ifstream in(path);
    if (!in) return "cannot read config file " + path;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return "config file " + path + " is not a JSON object";
    try {
        if (j.contains("listen")) {
            std::string listen = j.at("listen").get<std::string>();
            auto colon = listen.rfind(':');
            if (colon == std::string::npos) return "listen must be HOST:PORT";
            s.listenHost = listen.substr(0, colon);
            s.listenPort = std::stoi(listen.substr(colon + 1));
        }
        take(j, "db", s.database);
        take(j, "tls_cert", s.tlsCert);
        take(j, "tls_key", s.tlsKey);
        take(j, "threads", s.threads);
        take(j, "max_body_bytes", s.maxBodyBytes);
        take(j, "metrics_allow", s.metricsAllow);
        take(j, "staff", s.staff);
        take(j, "log_requests", s.logRequests);
        take(j, "secret_key", s.secretKey);
        if (j.contains("answer_iv")) {
            s.answerIv = parseAnswerIv(j.at("answer_iv").get<std::string>());
            if (!s.answerIv) return "answer_iv must be 32 hexadecimal digits";
        }
        take(j, "local_salt", s.localSalt);
        take(j, "rsa_key_file", s.rsaKeyFile);
        take(j, "per_to_per_encryption", s.perToPerEncryption);
        take(j, "ticket_key_file", s.ticketKeyFile);
        take(j, "ticket_lifetime_seconds", s.ticketLifetimeSeconds);
        take(j, "store_public_key", s.storePublicKey);
        take(j, "identity_providers", s.identityProviders);
        take(j, "game_version", s.gameVersion);
        take(j, "argon_ops_limit", s.argonOpsLimit);
        take(j, "argon_mem_limit", s.argonMemLimit);
        take(j, "argon_concurrency", s.argonConcurrency);
        take(j, "initial_coins", s.initialCoins);
        take(j, "require_email_verification", s.requireEmailVerification);
        take(j, "can_register_same_email", s.canRegisterSameEmail);
        take(j, "filter_user_names", s.filterUserNames);
        take(j, "user_name_filters", s.userNameFilters);
        take(j, "player_can_change_nick", s.playerCanChangeNick);
        take(j, "min_password_length", s.minPasswordLength);
        take(j, "max_name_length", s.maxNameLength);
        take(j, "max_login_attempts", s.maxLoginAttempts);
        take(j, "max_address_attempts", s.maxAddressAttempts);
        take(j, "login_block_seconds", s.loginBlockSeconds);
        take(j, "session_lifetime_seconds", s.sessionLifetimeSeconds);
        take(j, "reset_key_lifetime_seconds", s.resetKeyLifetimeSeconds);
        take(j, "outbox_dir", s.outboxDir);
        take(j, "public_url", s.publicUrl);
        take(j, "max_coins_per_request", s.maxCoinsPerRequest);
        take(j, "max_kills_per_request", s.maxKillsPerRequest);
        take(j, "max_deaths_per_request", s.maxDeathsPerRequest);
        take(j, "max_score_per_request", s.maxScorePerRequest);
        take(j, "max_play_time_per_request", s.maxPlayTimePerRequest);
        take(j, "max_clan_score_per_request", s.maxClanScorePerRequest);
        take(j, "max_value_bytes", s.maxValueBytes);
        take(j, "max_ticket_bytes", s.maxTicketBytes);
        take(j, "max_ranking", s.maxRanking);
        take(j, "ranking_cache_milliseconds", s.rankingCacheMilliseconds);
        take(j, "create_clan_price", s.createClanPrice);
        take(j, "clan_member_limit", s.clanMemberLimit);
        take(j, "delete_empty_clans", s.deleteEmptyClans);
        take(j, "game_data_file", s.gameDataFile);
        take(j, "player_selector_file", s.playerSelectorFile);
        take(j, "shop_data_file", s.shopDataFile);
    } catch (const std::exception& e) {
        return "config file " + path + ": " + e.what();
    }
    return {};
}

std::string loadEnvironment(BackendSettings& s) {
    if (const char* v = env("KORVO_SECRET_KEY")) s.secretKey = v;
    if (const char* v = env("KORVO_ANSWER_IV")) {
        s.answerIv = parseAnswerIv(v);
        if (!s.answerIv) return "KORVO_ANSWER_IV must be 32 hexadecimal digits";
    }
    if (const char* v = env("KORVO_LOCAL_SALT")) s.localSalt = v;
    if (const char* v = env("KORVO_RSA_KEY_FILE")) s.rsaKeyFile = v;
    if (const char* v = env("KORVO_TICKET_KEY_FILE")) s.ticketKeyFile = v;
    if (const char* v = env("KORVO_STORE_PUBLIC_KEY")) s.storePublicKey = v;
    if (const char* v = env("KORVO_OUTBOX_DIR")) s.outboxDir = v;
    return {};
}

std::string validate(const BackendSettings& s) {
    if (s.secretKey.empty())
        return "no shared secret: set KORVO_SECRET_KEY or secret_key in the config file";
    if (s.perToPerEncryption && !s.answerIv) return "per_to_per_encryption needs KORVO_ANSWER_IV";
    if (s.perToPerEncryption && s.rsaKeyFile.empty())
        return "per_to_per_encryption needs KORVO_RSA_KEY_FILE";
    if (!s.localSalt.empty() && s.localSalt.size() != 13)
        return "KORVO_LOCAL_SALT must be 13 characters";
    if (s.tlsCert.empty() != s.tlsKey.empty()) return "--tls-cert and --tls-key go together";
    if (s.argonOpsLimit < 1) return "argon_ops_limit must be at least 1";
    if (s.argonMemLimit < 8192) return "argon_mem_limit must be at least 8192";
    if (s.threads < 2) return "threads must be at least 2";
    return {};
}

}  // namespace backend
