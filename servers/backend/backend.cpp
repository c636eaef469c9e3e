// The request pipeline shared by every script.
#include "servers/backend/backend.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "platform/identity/nickname_rules.h"
#include "platform/identity/room_ticket.h"
#include "servers/backend/crypto.h"
#include "servers/backend/schema.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

// Builds the state the scripts share at start-up, then carries each request from script look-up
// through field decryption, session look-up and access checks to the script, and finally labels
// and perhaps encrypts the reply. Game data that cannot be read only costs a warning, while a
// configured key that cannot be read stops the start. Keys and staff names are set in the
// constructor and only read afterwards; the kept rankings and the served address change later,
// each under its own mutex.
std::int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The operation code a request names, for logs and metrics.
std::string operationOf(const Request& r) {
    // The first key present wins, in this order: a form with both "typ" and "type" is labelled by
    // "typ". The value is cut to 16 characters to keep labels short.
    for (const char* key : {"typ", "type", "appAuth", "keygen"}) {
        if (r.form.has(key)) return std::string(key) + "=" + r.form.get(key).substr(0, 16);
    }
    return "-";
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// settings_ and storage_ must stay declared ahead of the hasher, limiter, budgets and outbox,
// which are built from them; the settings parameter has been moved from by then.
Backend::Backend(BackendSettings settings, std::unique_ptr<Storage> storage, Clock clock)
    : settings_(std::move(settings)),
      storage_(std::move(storage)),
      clock_(clock ? std::move(clock) : Clock(systemNow)),
      hasher_(static_cast<unsigned long long>(settings_.argonOpsLimit), settings_.argonMemLimit,
              settings_.argonConcurrency),
      limiter_(*storage_, {{settings_.maxLoginAttempts, settings_.loginBlockSeconds},
                           {settings_.maxAddressAttempts, settings_.loginBlockSeconds},
                           {settings_.maxAccountAttempts, settings_.accountBlockSeconds}}),
      budgets_(settings_),
      outbox_(settings_.outboxDir, settings_.mailFrom) {
    std::vector<std::string> warnings;
    const std::string gameData = assetPath(settings_, settings_.gameDataFile);
    catalogue_ = ShopCatalogue::load(gameData, assetPath(settings_, settings_.playerSelectorFile),
                                     assetPath(settings_, settings_.shopDataFile), &warnings);
    if (!gameData.empty()) {
        std::string why;
        if (auto staff = identity::readStaffNicknames(gameData, &why))
            staffNicknames_ = std::move(*staff);
        else
            warnings.push_back("staff names: " + why);
    }
    for (const auto& w : warnings) spdlog::warn("{}", w);

    std::string error;
    // An empty setting is no error: without an RSA key, secure fields are left as they came.
    if (!settings_.rsaKeyFile.empty()) {
        rsa_ = RsaKey::load(settings_.rsaKeyFile, error);
        if (!rsa_) throw std::runtime_error("RSA key: " + error);
    }
    // Without a ticket key roomTicket returns an empty string.
    if (!settings_.ticketKeyFile.empty()) {
        ticketKeys_ = identity::loadKeyPair(settings_.ticketKeyFile, &error);
        if (!ticketKeys_) throw std::runtime_error("room ticket key: " + error);
    }
    if (!settings_.storePublicKey.empty()) {
        // The setting may hold the key itself or the path of a key file, so it is parsed as a key
        // first and opened as a file only if that fails. The provider keys below are read the same
        // way.
        storeKey_ = identity::parsePublicKey(settings_.storePublicKey);
        if (!storeKey_) storeKey_ = identity::loadPublicKey(settings_.storePublicKey, &error);
        if (!storeKey_) throw std::runtime_error("store public key: not a key or key file");
    }
    for (const auto& [name, key] : settings_.identityProviders) {
        auto parsed = identity::parsePublicKey(key);
        if (!parsed) parsed = identity::loadPublicKey(key, &error);
        if (!parsed)
            throw std::runtime_error("identity provider key of " + name +
                                     ": not a key or key file");
        providerKeys_[name] = *parsed;
    }
    // The result is the version found before any change, with 0 for a new database. now() works
    // here because clock_ is already set.
    const int found = createSchema(*storage_, now());
    if (found == 0)
        spdlog::info("database schema created (version {})", schemaVersion());
    else if (found != schemaVersion())
        spdlog::info("database schema upgraded from version {} to {}", found, schemaVersion());
}

// The pointer leads into the map, which is filled only in the constructor, so it stays valid as
// long as the Backend does.
const identity::PublicKey* Backend::providerKey(const std::string& provider) const {
    auto it = providerKeys_.find(provider);
    return it == providerKeys_.end() ? nullptr : &it->second;
}

std::string Backend::secretHash(const std::string& subject) const {
    return md5Hex(subject + settings_.secretKey);
}

// nameKey evens out the case, so a hash sent in upper-case hex still matches the lower-case
// digest.
bool Backend::hashMatches(const Form& form, const std::string& subject) const {
    std::string given = nameKey(form.get("hash"));
    return constantTimeEquals(given, secretHash(subject));
}

// The ticket holds the nickname and role as they are at signing; a later change shows only in a
// new ticket.
std::string Backend::roomTicket(const Account& account) const {
    if (!ticketKeys_) return {};
    identity::RoomTicket ticket;
    ticket.accountId = std::to_string(account.id);
    ticket.nickname = account.nick;
    ticket.role = account.status;
    ticket.expiresAt = now() + settings_.ticketLifetimeSeconds;
    return identity::sign(ticket, ticketKeys_->secretKey);
}

// A setting of 0 or less turns the cache off. Age is measured on the steady clock, so setting the
// system time neither expires nor prolongs an entry. With 5000 milliseconds, an entry 5000 old is
// still served and one 5001 old is not; the outdated entry stays until keepRanking overwrites it.
std::optional<std::string> Backend::cachedRanking(std::int64_t limit) {
    if (settings_.rankingCacheMilliseconds <= 0) return std::nullopt;
    std::lock_guard lock(rankingMutex_);
    auto it = ranking_.find(limit);
    if (it == ranking_.end() || std::chrono::steady_clock::now() - it->second.at >
                                    std::chrono::milliseconds(settings_.rankingCacheMilliseconds)) {
        return std::nullopt;
    }
    return it->second.body;
}

void Backend::keepRanking(std::int64_t limit, const std::string& body) {
    if (settings_.rankingCacheMilliseconds <= 0) return;
    std::lock_guard lock(rankingMutex_);
    ranking_[limit] = {body, std::chrono::steady_clock::now()};
}

void Backend::setServedBase(std::string base) {
    std::lock_guard lock(servedMutex_);
    servedBase_ = std::move(base);
}

// Returns a copy, since a reference could be read while setServedBase replaces the string.
std::string Backend::servedBase() const {
    std::lock_guard lock(servedMutex_);
    return servedBase_;
}

std::string Backend::linkBase() const {
    return settings_.publicUrl.empty() ? servedBase() : settings_.publicUrl;
}

// Only a StorageError counts as unreachable; other exceptions pass on to the caller.
bool Backend::databaseReachable() {
    try {
        storage_->read([](SqlTransaction& tx) { tx.run("SELECT 1"); });
        return true;
    } catch (const StorageError& e) {
        spdlog::warn("health check: the database does not answer: {}", e.what());
        return false;
    }
}

// Each name gets its own transaction, so an unknown one does not hold back the rest. An update
// that touches no row means the account does not exist, and the name is returned as it was given.
std::vector<std::string> Backend::grantStaff(const std::vector<std::string>& logins) {
    std::vector<std::string> missing;
    for (const auto& login : logins) {
        bool found = storage_->write([&](SqlTransaction& tx) {
            auto r = tx.run("UPDATE accounts SET status = ? WHERE login_key = ?",
                            {std::int64_t{static_cast<int>(Role::Admin)}, nameKey(login)});
            return r.affected > 0;
        });
        if (!found) missing.push_back(login);
    }
    return missing;
}

void Backend::decryptSecureFields(Form& form) const {
    // Secure fields arrive encrypted with our public key; plain fields pass unchanged.
    // A value is taken as cipher text only when it has the exact size of one and
    // decrypts under our key.
    if (!settings_.perToPerEncryption || !rsa_) return;
    // The length of the cipher text in Base64, padding included: a 2048-bit key gives 256 bytes,
    // (256 + 2) / 3 = 86 groups, so 344 characters.
    const std::size_t cipherChars = 4 * ((static_cast<std::size_t>(rsa_->bits()) / 8 + 2) / 3);
    for (auto& [key, value] : form.fields()) {
        if (value.size() != cipherChars) continue;
        // A value that has this length by chance but does not decrypt keeps its text.
        if (auto plain = rsa_->decrypt(value)) value = std::move(*plain);
    }
}

// The account is read afresh for each request, so a ban or role change takes effect with the next
// one. The size limit is tested before the token is hashed, which bounds the work spent on a long
// header.
std::optional<Caller> Backend::resolveCaller(const std::string& bearer) {
    if (bearer.empty() || bearer.size() > 256) return std::nullopt;
    std::optional<Caller> caller;
    std::string tokenHash = sha256Hex(bearer);
    storage_->read([&](SqlTransaction& tx) {
        if (auto account = accounts::bySession(tx, tokenHash, now()))
            caller = Caller{std::move(*account), tokenHash};
    });
    return caller;
}

bool Backend::hashesPasswords(const std::string& script) {
    return script == "kx_Login" || script == "kx_Register" || script == "kx_Account";
}

// Exceptions derived from std::exception become a 500 with a fixed text, and their details go only
// to the log.
Reply Backend::handle(Request& request) {
    Reply reply;
    try {
        Script script = findScript(request.script);
        if (!script) {
            reply = Reply::http(404, "Unknown script.", "-");
        } else {
            // Has to come before the checks and the script, so that they see the plain values.
            decryptSecureFields(request.form);
            auto caller = resolveCaller(request.bearer);
            if (!caller && !worksWithoutSession(request)) {
                reply = Reply::http(401, "Sign in first.", operationOf(request));
            } else if (caller && caller->banned() && request.script != "kx_BanList" &&
                       !worksWithoutSession(request)) {
                // A banned account's open sessions may only ask whether they are banned.
                reply = Reply::http(403, "Account banned.", operationOf(request));
            } else {
                // The caller lives only for this call, so a script must not keep the pointer. It
                // is null for a request that works without a session and brought no valid one.
                reply = script(*this, request, caller ? &*caller : nullptr);
            }
        }
    } catch (const StorageError& e) {
        metrics_.recordStorageError();
        spdlog::error("storage error in {}: {}", request.script, e.what());
        reply = Reply::http(500, "Storage error, try again later.", operationOf(request));
    } catch (const std::exception& e) {
        spdlog::error("error in {}: {}", request.script, e.what());
        reply = Reply::http(500, "Server error.", operationOf(request));
    }
    // Fills in the label where the script or the 404 above left the placeholder.
    if (reply.op == "-") reply.op = operationOf(request);
    // The label comes partly from the form: keep it printable for logs and metrics.
    std::erase_if(reply.op, [](char c) {
        // Characters outside this set are dropped, not replaced: "type=a|b" becomes "type=ab".
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '=' || c == '_');
    });

    // Answers to requests that carry the session number are encrypted with it.
    if (settings_.perToPerEncryption && settings_.answerIv && request.form.has("sid") &&
        reply.status == 200 && !reply.body.empty()) {
        // The "encrypt" prefix stays in plain text in front of the cipher text. Replies with
        // another status than 200 and empty ones go out as they are, even when the form has a
        // "sid".
        reply.body =
            "encrypt" + encryptAnswer(reply.body, request.form.get("sid"), *settings_.answerIv);
    }
    return reply;
}

}  // namespace backend
