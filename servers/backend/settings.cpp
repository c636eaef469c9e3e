// Reading settings from the config file and the environment.
#include "servers/backend/settings.h"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/paths/install_paths.h"
#include "servers/common/host_port.h"
#include "servers/common/json_config.h"

namespace backend {
namespace {

// A variable set to an empty text counts as unset, so it can't blank out a value from the config
// file. The pointer belongs to the environment, so callers copy the text at once.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// Upper limit for amounts and prices; it still fits a 32-bit int.
constexpr std::int64_t kBillion = 1'000'000'000;

// Always returns false, so a check can set the error and leave in one statement.
bool fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
}
// 86,400 seconds; the lifetimes below are limited in multiples of it, 30 * kDay being 2,592,000.
constexpr std::int64_t kDay = 24 * 3600;

}  // namespace

// Without XDG_DATA_HOME and HOME the path is relative, so the data lands under the directory the
// program was started in.
std::string defaultDataDir() {
    if (const char* xdg = env("XDG_DATA_HOME")) return std::string(xdg) + "/korvo";
    if (const char* home = env("HOME")) return std::string(home) + "/.local/share/korvo";
    return "korvo-data";
}

// Fills only what is still empty, so it belongs after the config file and the environment are
// read. dataDir comes first because the database and outbox paths are built from it: "/srv/k"
// gives "sqlite:/srv/k/backend.sqlite". Changing dataDir afterwards doesn't move them.
void applyDefaults(BackendSettings& s) {
    if (s.dataDir.empty()) s.dataDir = defaultDataDir();
    if (s.database.empty()) s.database = "sqlite:" + s.dataDir + "/backend.sqlite";
    if (s.outboxDir.empty()) s.outboxDir = s.dataDir + "/outbox";
    if (s.assetsDir.empty()) s.assetsDir = paths::assetsDir().string();
}

std::string assetPath(const BackendSettings& s, const std::string& file) {
    // An empty name stays empty; joined to the directory, an unset file would look like the
    // directory itself.
    if (file.empty() || std::filesystem::path(file).is_absolute()) return file;
    // The fallback lets this work on settings that applyDefaults() hasn't filled.
    const std::filesystem::path dir =
        s.assetsDir.empty() ? paths::assetsDir() : std::filesystem::path(s.assetsDir);
    return (dir / file).string();
}

// The length alone picks the form: 16 characters are taken as raw bytes even if they all look like
// hexadecimal digits, and 32 must be digits in either letter case. Any other length gives nullopt.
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
        // One bad digit refuses the whole text, so a half-read value never gets out.
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit of a pair is the high half: "aF" gives 10 * 16 + 15 = 175.
        iv[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return iv;
}

// Writes into s as it reads, so after a false return s may be partly changed and shouldn't be
// used. A file that can't be loaded ends the call at once; a bad value is noted in c and reading
// goes on, so one run can report several mistakes.
bool loadConfigFile(const std::string& path, BackendSettings& s, std::string& error) {
    daemonkit::JsonConfig c;
    if (!c.load(path, error)) return false;
    if (const nlohmann::json* v = c.value("listen")) {
        std::string why;
        // where is empty both for a value that isn't text and for a bad address, and why is filled
        // only by the parser. That is why the branches below test the type first.
        const auto where =
            v->is_string() ? daemonkit::parseHostPort(v->get<std::string>(), why) : std::nullopt;
        if (!v->is_string()) {
            c.fail("listen", "wants a text HOST:PORT");
        } else if (!where) {
            c.fail("listen", why);
        } else {
            s.listenHost = where->host;
            s.listenPort = where->port;
        }
    }
    c.take("db", s.database);
    c.take("data_dir", s.dataDir);
    c.take("log_file", s.logFile);
    c.take("tls_cert", s.tlsCert);
    c.take("tls_key", s.tlsKey);
    c.take("threads", s.threads, 2, 1024);
    // 64 << 20 is 67,108,864 bytes, or 64 MiB.
    c.take("max_body_bytes", s.maxBodyBytes, 1024, 64 << 20);
    c.take("request_deadline_milliseconds", s.requestDeadlineMilliseconds, 100, 600'000);
    c.take("max_connections_per_address", s.maxConnectionsPerAddress, 1, 1'000'000);
    c.take("metrics_allow", s.metricsAllow);
    c.take("staff", s.staff);
    c.take("log_requests", s.logRequests);
    c.take("secret_key", s.secretKey);
    if (const nlohmann::json* v = c.value("answer_iv")) {
        // An unusable value also clears answerIv, so an earlier one can't stay in use unnoticed.
        s.answerIv = v->is_string() ? parseAnswerIv(v->get<std::string>()) : std::nullopt;
        if (!s.answerIv) c.fail("answer_iv", "wants 32 hexadecimal digits (or 16 characters)");
    }
    c.take("local_salt", s.localSalt);
    c.take("rsa_key_file", s.rsaKeyFile);
    c.take("per_to_per_encryption", s.perToPerEncryption);
    c.take("ticket_key_file", s.ticketKeyFile);
    c.take("ticket_lifetime_seconds", s.ticketLifetimeSeconds, 60, 30 * kDay);
    c.take("store_public_key", s.storePublicKey);
    c.take("identity_providers", s.identityProviders);
    c.take("game_version", s.gameVersion);
    c.take("argon_ops_limit", s.argonOpsLimit, 1, 10);
    // The upper limit is 4,294,967,296 bytes, too large for a 32-bit int, so the shift has to
    // start from a 64-bit 4.
    c.take("argon_mem_limit", s.argonMemLimit, 8192, std::int64_t{4} << 30);
    c.take("argon_concurrency", s.argonConcurrency, 1, 256);
    c.take("initial_coins", s.initialCoins, 0, kBillion);
    c.take("require_email_verification", s.requireEmailVerification);
    c.take("can_register_same_email", s.canRegisterSameEmail);
    c.take("filter_user_names", s.filterUserNames);
    c.take("user_name_filters", s.userNameFilters);
    c.take("player_can_change_nick", s.playerCanChangeNick);
    c.take("min_password_length", s.minPasswordLength, 1, 128);
    c.take("max_name_length", s.maxNameLength, 3, 64);
    c.take("max_login_attempts", s.maxLoginAttempts, 1, 1'000'000);
    c.take("max_address_attempts", s.maxAddressAttempts, 1, 1'000'000);
    c.take("login_block_seconds", s.loginBlockSeconds, 1, 30 * kDay);
    c.take("max_account_attempts", s.maxAccountAttempts, 1, 1'000'000);
    c.take("account_block_seconds", s.accountBlockSeconds, 1, 30 * kDay);
    c.take("session_lifetime_seconds", s.sessionLifetimeSeconds, 60, 366 * kDay);
    c.take("reset_key_lifetime_seconds", s.resetKeyLifetimeSeconds, 60, 7 * kDay);
    c.take("outbox_dir", s.outboxDir);
    // rfind with position 0 tests only the start of the text. An empty address is left alone; a
    // valid one gets a closing slash if it lacks one, so one ending in "/play" then ends in
    // "/play/" and a file name can be appended directly.
    c.take("public_url", s.publicUrl);
    if (!s.publicUrl.empty() && s.publicUrl.rfind("http://", 0) != 0 &&
        s.publicUrl.rfind("https://", 0) != 0)
        c.fail("public_url", "wants an http:// or https:// address");
    else if (!s.publicUrl.empty() && s.publicUrl.back() != '/')
        s.publicUrl += '/';
    // Empty is accepted here too; otherwise the address must start with one of the two schemes.
    c.take("smtp_url", s.smtpUrl);
    if (!s.smtpUrl.empty() && s.smtpUrl.rfind("smtp://", 0) != 0 &&
        s.smtpUrl.rfind("smtps://", 0) != 0)
        c.fail("smtp_url", "wants an smtp:// or smtps:// address");
    c.take("smtp_user", s.smtpUser);
    c.take("smtp_password", s.smtpPassword);
    c.take("smtp_ca_file", s.smtpCaFile);
    c.take("mail_from", s.mailFrom);
    c.take("max_coins_per_request", s.maxCoinsPerRequest, 0, kBillion);
    c.take("max_kills_per_request", s.maxKillsPerRequest, 0, kBillion);
    c.take("max_deaths_per_request", s.maxDeathsPerRequest, 0, kBillion);
    c.take("max_score_per_request", s.maxScorePerRequest, 0, kBillion);
    c.take("max_play_time_per_request", s.maxPlayTimePerRequest, 0, kBillion);
    c.take("max_clan_score_per_request", s.maxClanScorePerRequest, 0, kBillion);
    c.take("max_coins_per_day", s.maxCoinsPerDay, 0, kBillion);
    c.take("match_seconds", s.matchSeconds, 10, kDay);
    c.take("max_value_bytes", s.maxValueBytes, 16, 1 << 20);
    c.take("max_ticket_bytes", s.maxTicketBytes, 16, 1 << 20);
    c.take("max_ranking", s.maxRanking, 1, 10000);
    c.take("ranking_cache_milliseconds", s.rankingCacheMilliseconds, 0, 3'600'000);
    c.take("create_clan_price", s.createClanPrice, 0, kBillion);
    c.take("clan_member_limit", s.clanMemberLimit, 1, 10000);
    c.take("delete_empty_clans", s.deleteEmptyClans);
    c.take("assets_dir", s.assetsDir);
    c.take("game_data_file", s.gameDataFile);
    c.take("player_selector_file", s.playerSelectorFile);
    c.take("shop_data_file", s.shopDataFile);
    // Success depends on the list being empty; the joined text is only for the reader.
    const auto errors = c.finish();
    error = daemonkit::joinErrors(errors);
    return errors.empty();
}

// A variable that is set replaces what s already holds, so this has to run after loadConfigFile()
// for the environment to win. It stops at a bad KORVO_ANSWER_IV and leaves the variables after it
// unread.
bool loadEnvironment(BackendSettings& s, std::string& error) {
    if (const char* v = env("KORVO_SECRET_KEY")) s.secretKey = v;
    if (const char* v = env("KORVO_ANSWER_IV")) {
        s.answerIv = parseAnswerIv(v);
        if (!s.answerIv) return fail(error, "KORVO_ANSWER_IV must be 32 hexadecimal digits");
    }
    if (const char* v = env("KORVO_LOCAL_SALT")) s.localSalt = v;
    if (const char* v = env("KORVO_RSA_KEY_FILE")) s.rsaKeyFile = v;
    if (const char* v = env("KORVO_TICKET_KEY_FILE")) s.ticketKeyFile = v;
    if (const char* v = env("KORVO_STORE_PUBLIC_KEY")) s.storePublicKey = v;
    if (const char* v = env("KORVO_OUTBOX_DIR")) s.outboxDir = v;
    if (const char* v = env("KORVO_SMTP_PASSWORD")) s.smtpPassword = v;
    return true;
}

// Checks rules that span several settings, so it belongs after all sources are read: the secret,
// for example, may come from the file or the environment. It changes nothing and reports only the
// first problem.
bool validate(const BackendSettings& s, std::string& error) {
    if (s.secretKey.empty())
        return fail(error,
                    "no shared secret: set KORVO_SECRET_KEY or secret_key in the config file");
    if (s.perToPerEncryption && !s.answerIv)
        return fail(error, "per_to_per_encryption needs KORVO_ANSWER_IV");
    if (s.perToPerEncryption && s.rsaKeyFile.empty())
        return fail(error, "per_to_per_encryption needs KORVO_RSA_KEY_FILE");
    // An empty salt is allowed; one that is set must have exactly 13 bytes.
    if (!s.localSalt.empty() && s.localSalt.size() != 13)
        return fail(error, "KORVO_LOCAL_SALT must be 13 characters");
    // Comparing the two empty() results passes both or neither and refuses one without the other.
    if (s.tlsCert.empty() != s.tlsKey.empty())
        return fail(error, "--tls-cert and --tls-key go together");
    // loadConfigFile() has the same lower limits for these three; repeating them covers settings
    // that were filled in another way.
    if (s.argonOpsLimit < 1) return fail(error, "argon_ops_limit must be at least 1");
    if (s.argonMemLimit < 8192) return fail(error, "argon_mem_limit must be at least 8192");
    if (s.threads < 2) return fail(error, "threads must be at least 2");
    return true;
}

}  // namespace backend
