// The account walk of korvo-sim and the end-to-end test: three players (bob, mia, ada),
// one World each, through the "Login" and "AdminPanel" scenes against a running account
// backend, operated through their widgets as the players would. Each step checks what the
// player sees; what changes on screen comes out as "world/scene: text" lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/identity/key_pair.h"

namespace game {

struct AccountWalkBackend {
    std::string baseUrl;    // http://127.0.0.1:PORT/
    std::string secretKey;  // the installation's shared secret
    // The newest mail the backend sent to this address, or "" (no outbox: the walk stops
    // once the first account waits for its activation link).
    std::function<std::string(const std::string& address)> latestMail;
    // Makes an existing account an administrator (a restart with --staff, or the in-process
    // backend's grant); none: the walk stops before the staff tools.
    std::function<bool(const std::string& login)> makeAdmin;
    // The keys of the identity provider the backend trusts as "google"; none: no provider
    // sign-in (mia then registers with a password).
    std::optional<identity::KeyPair> providerKeys;
};

struct AccountWalkResult {
    std::vector<std::string> lines;
    std::vector<std::string> failures;
    std::vector<std::string> ranking;  // "1. Ada [Admin]  score 0  kills 0  deaths 0" ...
    bool finished = false;             // every step ran (some may be left out, see `skipped`)
    std::vector<std::string> skipped;
    bool ok() const { return finished && failures.empty(); }
};

// Reads the newest mail to `address` from an outbox folder (one ".eml" file a message,
// named "<time>-<counter>.eml"), for AccountWalkBackend::latestMail.
std::function<std::string(const std::string& address)> OutboxReader(std::filesystem::path outbox);

// `dataDir` holds each player's data folder (stored preferences survive a restart there).
// `onLine` sees each line as it happens.
AccountWalkResult RunAccountWalk(const AccountWalkBackend& backend, std::uint64_t seed,
                                 const std::filesystem::path& dataDir,
                                 const std::function<void(const std::string&)>& onLine = {});

}  // namespace game
