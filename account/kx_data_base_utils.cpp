// Form building, digests, local encryption and the small utilities of the account client.
#include "account/kx_data_base_utils.h"

#include <openssl/rand.h>

#include <cstdio>
#include <ctime>

#include "account/kx_data_base.h"
#include "account/kx_veyra_data_base.h"
#include "account/veyra_crypto.h"
#include "account/veyra_input_rules.h"
#include "platform/engine/calendar.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

using namespace Korvo::Veyra;

namespace {
// Builds the hashed request forms of the account client and keeps small values encrypted in the
// player preferences. A form takes its subject from the signed-in record, hashes it with the
// shared secret and may pass its fields through RSA. Stored values go through Encrypt and Decrypt,
// which share the key and IV from localKey; the sign-in block and the remembered credentials both
// rest on that pair. The session number held here is drawn once per world.
engine::WorldLocal<long> s_sessionId;

std::string utf8ToUtf16le(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A byte that starts no complete sequence becomes U+FFFD and uses up one byte, so the loop
        // moves on whatever the input.
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80)
            cp = c;
        else if ((c >> 5) == 6 && i + 1 < s.size())
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), len = 2;
        else if ((c >> 4) == 14 && i + 2 < s.size())
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), len = 3;
        else if ((c >> 3) == 30 && i + 3 < s.size())
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                 (s[i + 3] & 0x3F),
            len = 4;
        i += len;
        auto unit = [&](std::uint32_t u) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>((u >> 8) & 0xFF);
        };
        // Code points above the 16-bit range need a surrogate pair: U+1F600 leaves 0xF600, whose
        // upper bits give 0xD83D and lower ten bits 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::string utf16leToUtf8(const Bytes& b) {
    std::string out;
    // Reads two bytes a turn, low byte first; an odd byte at the end is dropped.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        std::uint32_t cp = b[i] | (b[i + 1] << 8);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < b.size()) {
            std::uint32_t lo = b[i + 2] | (b[i + 3] << 8);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            // The low surrogate is already used up, so skip it on top of the loop's own step.
            i += 2;
        }
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
            out += static_cast<char>(0xC0 | (cp >> 6)),
                out += static_cast<char>(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += static_cast<char>(0xE0 | (cp >> 12)),
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                out += static_cast<char>(0x80 | (cp & 0x3F));
        else
            out += static_cast<char>(0xF0 | (cp >> 18)),
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Key and IV of stored-value encryption, derived from the shared secret and the salt.
bool localKey(Bytes& key, Bytes& iv) {
    kx_VeyraDataBase& s = kx_VeyraDataBase::Instance();
    // The salt has to be exactly 13 bytes; with any other length Encrypt and Decrypt return an
    // empty string.
    if (s.LocalSalt.size() != 13) {
        engine::Log::Error(
            "The local salt of the account settings is not set (13 bytes); stored values stay "
            "unreadable.");
        return false;
    }
    // 48 bytes are 32 for the AES-256 key and 16 for the IV. The same secret and salt give the
    // same pair on each run, which is what lets stored values be read later; changing either
    // orphans them.
    Bytes derived = Crypto::pbkdf2Sha1(s.SecretKey, s.LocalSalt, 1000, 48);
    key.assign(derived.begin(), derived.begin() + 32);
    iv.assign(derived.begin() + 32, derived.end());
    return true;
}

// Needs a current world, since the product name comes from its options.
std::string rememberKey() {
    return engine::World::current()->options().productName + ".login.remember";
}
}  // namespace

// The subject is "0" until a user is known. Name sends both the subject and its hash, ID sends
// only the hash of the decimal ID, and None sends neither. The sid is added only when a data
// object exists.
http::Form kx_DataBaseUtils::CreateWWWForm(FormHashParm p, bool addSID) {
    http::Form form;
    kx_DataBase* db = kx_DataBase::Instance();
    if (p != FormHashParm::None) {
        std::string subject = "0";
        if (db && db->HasUser())
            subject =
                p == FormHashParm::ID ? std::to_string(db->LocalUser.ID) : db->LocalUser.LoginName;
        if (p == FormHashParm::Name) AddSecureField(form, "name", subject);
        AddSecureField(form, "hash", CreateSecretHash(subject));
    }
    if (addSID && db) form.AddField("sid", std::to_string(GetZeltSessionID()));
    return form;
}

void kx_DataBaseUtils::AddSecureField(http::Form& form, const std::string& key,
                                      const std::string& value) {
    kx_DataBase* db = kx_DataBase::Instance();
    // RSA applies only when the setting is on and the data object already holds a public key;
    // otherwise the value is added as given. The field name is never encrypted.
    if (kx_VeyraDataBase::Instance().PerToPerEncryption && db && !db->RSAPublicKey.empty()) {
        form.AddField(key, kx_RSA::Encrypter(value, db->RSAPublicKey));
        return;
    }
    form.AddField(key, value);
}

void kx_DataBaseUtils::AddSecureField(http::Form& form, const std::string& key, int value) {
    AddSecureField(form, key, std::to_string(value));
}

// Appends the secret after the text and gives lower-case digits, unlike Md5Sum, so the two results
// are not interchangeable even in letter case.
std::string kx_DataBaseUtils::CreateSecretHash(std::string_view s) {
    return Crypto::hexLower(Crypto::md5(std::string(s) + kx_VeyraDataBase::Instance().SecretKey));
}

std::string kx_DataBaseUtils::Md5Sum(std::string_view s) {
    return Crypto::hexUpper(Crypto::md5(s));
}

std::string kx_DataBaseUtils::GenerateKey(int length) {
    static const char pool[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max(length, 0)));
    // Each accepted byte adds one character: 247 % 62 is 61 and picks '9', while 248 to 255 are
    // drawn again. A zero or negative length yields an empty string.
    while (static_cast<int>(out.size()) < length) {
        unsigned char b = 0;
        RAND_bytes(&b, 1);
        if (b < 248) out += pool[b % 62];  // 248 = 4 * 62: reject the rest for a uniform draw
    }
    return out;
}

bool kx_DataBaseUtils::ContainsAny(std::string_view text, const std::vector<std::string>& words) {
    for (const auto& w : words)
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

bool kx_DataBaseUtils::IsUsername(std::string_view s) { return VeyraInputRules::IsUserName(s); }

std::string kx_DataBaseUtils::SanitazeString(std::string s) {
    // Pipes go first because removing one can join two ampersands: "a&|&b" becomes "a&&b" here and
    // "ab" in the next loop. A run of three ampersands leaves one.
    for (auto pos = s.find('|'); pos != std::string::npos; pos = s.find('|', pos)) s.erase(pos, 1);
    for (auto pos = s.find("&&"); pos != std::string::npos; pos = s.find("&&", pos))
        s.erase(pos, 2);
    return s;
}

int kx_DataBaseUtils::ToInt(std::string_view s) {
    try {
        std::size_t used = 0;
        std::string text(s);
        int v = std::stoi(text, &used);
        // The whole text must be used up, so "12a" is refused although stoi reads 12 from it.
        // Overflow and non-numbers throw and end in the same logged 0, which callers can't tell
        // from a real zero.
        if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    engine::Log::Error("Can't parse this string: " + std::string(s));
    return 0;
}

std::string kx_DataBaseUtils::TimeFormat(float minutes) {
    // The fraction of a minute is cut off: 135.9 becomes 135 and prints as 02h:15m.
    long total = static_cast<long>(minutes);
    int hours = static_cast<int>((total / 60) % 24);
    int mins = static_cast<int>(total % 60);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02dh:%02dm", hours, mins);
    return buf;
}

// Equal text gives equal output, because key and IV are fixed; the sign-in block relies on this to
// find its preference again by an encrypted name. An empty result means empty input or a failed
// step.
std::string kx_DataBaseUtils::Encrypt(std::string_view text) {
    if (text.empty()) return {};
    Bytes key, iv;
    if (!localKey(key, iv)) return {};
    auto out = Crypto::aesCbcEncrypt(Crypto::toBytes(utf8ToUtf16le(text)), key, iv);
    return out ? Crypto::base64Encode(*out) : std::string();
}

std::string kx_DataBaseUtils::Decrypt(std::string_view text) {
    if (text.empty()) return {};
    std::string fixed(text);
    // Base64 has no space in its alphabet but does have '+', which form decoding turns into a
    // space; this puts it back before decoding.
    for (char& c : fixed)
        if (c == ' ') c = '+';
    Bytes key, iv;
    if (!localKey(key, iv)) return {};
    auto cipher = Crypto::base64Decode(fixed);
    if (!cipher) return {};
    auto plain = Crypto::aesCbcDecrypt(*cipher, key, iv);
    return plain ? utf16leToUtf8(*plain) : std::string();
}

std::string kx_DataBaseUtils::FormatUsDateTime(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // Universal time, matched by timegm in ParseUsDateTime; using local time in only one of them
    // would shift the stored end by the zone offset.
    gmtime_r(&tt, &tm);
    // Midnight and noon both show as 12: 00:05:09 prints as 12:05:09 AM and 13:05:09 as 1:05:09
    // PM.
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

std::optional<std::chrono::system_clock::time_point> kx_DataBaseUtils::ParseUsDateTime(
    std::string_view text) {
    int mon = 0, day = 0, year = 0, hour = 0, min = 0, sec = 0;
    char ampm[3] = {0};
    std::string s(text);
    // All seven parts must be present. The width in %2s keeps the marker and its terminating zero
    // within the three bytes of ampm.
    if (std::sscanf(s.c_str(), "%d/%d/%d %d:%d:%d %2s", &mon, &day, &year, &hour, &min, &sec,
                    ampm) != 7)
        return std::nullopt;
    std::string tt(ampm);
    if (mon < 1 || mon > 12 || day < 1 || day > 31 || hour < 1 || hour > 12 || min > 59 || sec > 60)
        return std::nullopt;
    // Back to 24 hours: 1 PM becomes 13, 12 AM becomes 0, and 12 PM matches neither branch and
    // stays 12. The marker must be upper case.
    if (tt == "PM" && hour != 12)
        hour += 12;
    else if (tt == "AM" && hour == 12)
        hour = 0;
    else if (tt != "AM" && tt != "PM")
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

void kx_DataBaseUtils::SetLoginBlockedUntil(std::chrono::system_clock::time_point until) {
    engine::PlayerPrefs::SetString(Encrypt("qvad.ll.time"), Encrypt(FormatUsDateTime(until)));
}

void kx_DataBaseUtils::BlockLoginFor(int seconds) {
    // The stored form keeps whole seconds: round the end up so the block is never shorter.
    using namespace std::chrono;
    const auto until = engine::Calendar::NowOrSystem() + seconds * 1s;
    // An end at 12:00:30.4 is stored as 12:00:31.
    SetLoginBlockedUntil(ceil<std::chrono::seconds>(until));
}

double kx_DataBaseUtils::LoginBlockRemainingSeconds() {
    std::string key = Encrypt("qvad.ll.time");
    // The preference name is itself encrypted, so it comes back empty when the salt is not usable;
    // that counts as no block.
    if (key.empty() || !engine::PlayerPrefs::HasKey(key)) return 0.0;
    auto until = ParseUsDateTime(Decrypt(engine::PlayerPrefs::GetString(key, "")));
    if (!until) {
        engine::PlayerPrefs::DeleteKey(key);
        return 0.0;
    }
    // An end that has passed gives 0 but stays stored until ClearLoginBlock removes it.
    const std::chrono::duration<double> left = *until - engine::Calendar::NowOrSystem();
    return left.count() > 0.0 ? left.count() : 0.0;
}

void kx_DataBaseUtils::ClearLoginBlock() {
    if (std::string key = Encrypt("qvad.ll.time"); !key.empty())
        engine::PlayerPrefs::DeleteKey(key);
}

bool kx_DataBaseUtils::IsLoginBlocked() {
    // Blocked while any time remains (a whole-hour span counts too).
    return LoginBlockRemainingSeconds() > 0.0;
}

long kx_DataBaseUtils::GetZeltSessionID() {
    long& id = *s_sessionId;
    // Zero marks a number not drawn yet. The draw lies between 100000000 and 999999999, so it
    // always has nine digits and can't be mistaken for the marker.
    if (id == 0) {
        unsigned int r = 0;
        RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r);
        id = 100000000L + static_cast<long>(r % 900000000u);
    }
    return id;
}

void kx_DataBaseUtils::LoadLevel(int index) {
    // Index 0 is the first scene of the game, the sign-in scene.
    if (index == 0)
        engine::SceneManagement::LoadScene("Login");
    else
        engine::Log::Error("Scene index " + std::to_string(index) + " is not in the build list.");
}

void kx_DataBaseUtils::LoadLevel(const std::string& name) {
    engine::SceneManagement::LoadScene(name);
}

void kx_DataBaseUtils::SaveRememberCredentials(const std::string& content) {
    engine::PlayerPrefs::SetString(rememberKey(), Encrypt(content));
}

std::string kx_DataBaseUtils::GetRememberCredentials() {
    // A missing entry and one that can't be decrypted both come back as an empty string.
    if (!engine::PlayerPrefs::HasKey(rememberKey())) return {};
    return Decrypt(engine::PlayerPrefs::GetString(rememberKey(), ""));
}

void kx_DataBaseUtils::DeleteRememberCredentials() {
    engine::PlayerPrefs::DeleteKey(rememberKey());
}
