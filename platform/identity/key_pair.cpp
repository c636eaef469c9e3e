// Key generation, key file parsing and atomic key file writes.
#include "platform/identity/key_pair.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace identity {
namespace {

constexpr std::string_view kPublicPrefix = "ed25519-public";
constexpr std::string_view kSecretPrefix = "ed25519-secret";
// readSmallFile accepts a file of exactly this size and refuses one that is a byte longer.
constexpr std::size_t kMaxKeyFileBytes = 1024;

// Callers may pass a null `error` when they need no reason, so messages go through here instead of
// writing to the pointer directly.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // The result is a view into the caller's text, so that text must outlive it. The casts above
    // matter because isspace is undefined for negative char values.
    return s;
}

// "<prefix> <value>" or, when bare values are allowed, "<value>".
std::optional<std::string_view> valueAfter(std::string_view text, std::string_view prefix,
                                           bool allowBare) {
    text = trim(text);
    // substr clamps its length, so a text shorter than the prefix just compares unequal.
    // "ed25519-public  abc\n" gives "abc", as the second trim removes the gap.
    if (text.substr(0, prefix.size()) == prefix) return trim(text.substr(prefix.size()));
    if (allowBare) return text;
    return std::nullopt;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        setError(error, "cannot read key file " + file.string());
        return std::nullopt;
    }
    // One byte more than the limit is requested, so an oversized file shows itself without being
    // read whole: a 5000-byte file yields 1025 bytes and is refused.
    std::string text(kMaxKeyFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxKeyFileBytes) {
        setError(error, "key file too large: " + file.string());
        return std::nullopt;
    }
    return text;
}

bool writeFileAtomically(const std::filesystem::path& file, const std::string& text, mode_t mode,
                         std::string* error) {
    // The temporary file sits in the same directory as the target, because rename replaces a file
    // in one step only within one file system. Readers see the old file or the complete new one.
    const std::filesystem::path temp = file.string() + ".tmp";
    // The mode given to open is reduced by the umask and ignored if the temporary file already
    // exists, hence the fchmod that follows.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, "cannot write " + temp.string() + ": " + std::strerror(errno));
        return false;
    }
    ::fchmod(fd, mode);
    // A short write counts as a failure and is not resumed.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. fsync stands first so that it runs even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        setError(error, "cannot write " + file.string() + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

KeyPair KeyPair::generate() {
    ensureSodium();
    KeyPair keys;
    crypto_sign_keypair(keys.publicKey.data(), keys.secretKey.data());
    return keys;
}

std::string publicKeyLine(const PublicKey& key) {
    return std::string(kPublicPrefix) + " " + toBase64Url(key);
}

std::string secretKeyLine(const KeyPair& keys) {
    // The 64-byte secret key is the seed followed by the public key. Only the 32-byte seed is
    // stored, which makes 43 base64url characters, and parseSecretKey derives the rest.
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), keys.secretKey.data());
    std::string line = std::string(kSecretPrefix) + " " + toBase64Url(seed);
    sodium_memzero(seed.data(), seed.size());
    return line;
}

std::optional<PublicKey> parsePublicKey(std::string_view text) {
    // Bare values are allowed here. A secret key line does not slip through as one, because the
    // space after its prefix is not valid base64url.
    auto value = valueAfter(text, kPublicPrefix, true);
    if (!value) return std::nullopt;
    auto bytes = fromBase64Url(*value);
    if (!bytes || bytes->size() != kPublicKeyBytes) return std::nullopt;
    PublicKey key{};
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

std::optional<KeyPair> parseSecretKey(std::string_view text) {
    // The prefix is required here because a seed and a public key are both 32 bytes long. The
    // length check below could not tell a bare public key from a seed.
    auto value = valueAfter(text, kSecretPrefix, false);
    if (!value) return std::nullopt;
    auto seed = fromBase64Url(*value);
    if (!seed || seed->size() != crypto_sign_SEEDBYTES) return std::nullopt;
    KeyPair keys;
    // Both halves are computed from the seed, so the returned pair matches whatever a separate
    // public key file says.
    crypto_sign_seed_keypair(keys.publicKey.data(), keys.secretKey.data(), seed->data());
    sodium_memzero(seed->data(), seed->size());
    return keys;
}

std::optional<PublicKey> loadPublicKey(const std::filesystem::path& file, std::string* error) {
    auto text = readSmallFile(file, error);
    if (!text) return std::nullopt;
    auto key = parsePublicKey(*text);
    if (!key) setError(error, "not a public key file: " + file.string());
    return key;
}

std::optional<KeyPair> loadKeyPair(const std::filesystem::path& secretFile, std::string* error) {
    auto text = readSmallFile(secretFile, error);
    if (!text) return std::nullopt;
    auto keys = parseSecretKey(*text);
    // The wipe stands before the check of `keys`, so the file text is cleared whether or not it
    // parsed.
    sodium_memzero(text->data(), text->size());
    if (!keys) setError(error, "not a secret key file: " + secretFile.string());
    return keys;
}

bool saveKeyPair(const KeyPair& keys, const std::filesystem::path& secretFile,
                 const std::filesystem::path& publicFile, std::string* error) {
    std::string secret = secretKeyLine(keys) + "\n";
    // The secret file goes first, and && skips the public file if that fails, so a public file is
    // not replaced without its secret.
    const bool ok =
        writeFileAtomically(secretFile, secret, 0600, error) &&
        writeFileAtomically(publicFile, publicKeyLine(keys.publicKey) + "\n", 0644, error);
    sodium_memzero(secret.data(), secret.size());
    return ok;
}

std::optional<KeyPair> loadOrCreateKeyPair(const std::filesystem::path& dir, std::string_view name,
                                           std::string* error) {
    const std::filesystem::path secretFile = dir / (std::string(name) + ".secret");
    const std::filesystem::path publicFile = dir / (std::string(name) + ".public");
    std::error_code ec;
    // An existing secret file that cannot be read or parsed is an error and is not replaced by a
    // new pair. The public file is neither read nor rewritten on this path.
    if (std::filesystem::exists(secretFile, ec)) return loadKeyPair(secretFile, error);
    // The return value is false when the directory already exists, so only `ec` tells a real
    // failure.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        setError(error, "cannot create " + dir.string() + ": " + ec.message());
        return std::nullopt;
    }
    KeyPair keys = KeyPair::generate();
    if (!saveKeyPair(keys, secretFile, publicFile, error)) return std::nullopt;
    return keys;
}

}  // namespace identity
