// Ed25519 key pairs and the small text files operators keep them in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/identity/signed_record.h"

namespace identity {

struct KeyPair {
    PublicKey publicKey{};
    SecretKey secretKey{};

    static KeyPair generate();
};

// Key file lines: "ed25519-public <base64url key>" and "ed25519-secret <base64url seed>".
// The public line (or the bare base64url key) is what servers take as a setting.
std::string publicKeyLine(const PublicKey& key);
std::string secretKeyLine(const KeyPair& keys);

// Accepts a public key line or a bare base64url key, with surrounding white space.
std::optional<PublicKey> parsePublicKey(std::string_view text);
std::optional<KeyPair> parseSecretKey(std::string_view text);

// Reads a public key file (one line as above). `error` gets a readable reason.
std::optional<PublicKey> loadPublicKey(const std::filesystem::path& file,
                                       std::string* error = nullptr);
// Reads a secret key file; the public half is derived from it.
std::optional<KeyPair> loadKeyPair(const std::filesystem::path& secretFile,
                                   std::string* error = nullptr);

// Writes both files atomically; the secret file is readable by its owner only.
bool saveKeyPair(const KeyPair& keys, const std::filesystem::path& secretFile,
                 const std::filesystem::path& publicFile, std::string* error = nullptr);

// Development use: loads "<dir>/<name>.secret" or, on first use, makes the pair and writes
// it with "<dir>/<name>.public" beside it.
std::optional<KeyPair> loadOrCreateKeyPair(const std::filesystem::path& dir, std::string_view name,
                                           std::string* error = nullptr);

}  // namespace identity
