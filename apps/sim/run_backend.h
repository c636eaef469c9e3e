// The account backend of a korvo-sim run: a korvo-backend started in this process on a free
// loopback port (SQLite in a throwaway folder, every secret made for the run and never
// printed), or a running one named by its base address. Stopped, and its folder removed,
// when the run ends.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/identity/key_pair.h"

namespace backend {
class Backend;
class HttpServer;
}  // namespace backend

namespace sim {

struct LocalBackendOptions {
    std::string folderTag = "run";  // part of the throwaway folder's name
    bool requireEmailVerification = false;
    // Wrong sign-ins the server allows before its own block (the players' block of 5 comes
    // first in the walks that test it).
    int maxLoginAttempts = 20;
    // Provider name -> the public key the backend trusts for it.
    std::map<std::string, identity::PublicKey> identityProviders;
    // Signs room tickets with a key made for the run (its public half: ticketKey()).
    bool roomTickets = false;
};

class RunBackend {
  public:
    ~RunBackend();
    RunBackend(const RunBackend&) = delete;
    RunBackend& operator=(const RunBackend&) = delete;

    // A backend in this process; none with `error` set when it cannot start.
    static std::unique_ptr<RunBackend> StartLocal(const LocalBackendOptions& options,
                                                  std::string& error);
    // A running backend: its base address and the installation's shared secret.
    static std::unique_ptr<RunBackend> Remote(std::string baseUrl, std::string secretKey);

    // "http://127.0.0.1:PORT/", always ending in '/'.
    const std::string& baseUrl() const { return baseUrl_; }
    const std::string& secretKey() const { return secretKey_; }
    // The throwaway folder (outbox in "outbox"); empty for a remote backend.
    const std::filesystem::path& folder() const { return folder_; }
    // The backend itself when it runs here (to name staff); none for a remote one.
    backend::Backend* local() const { return backend_.get(); }
    // The room-ticket key the backend signs with, when asked for.
    const std::optional<identity::PublicKey>& ticketKey() const { return ticketKey_; }

  private:
    RunBackend() = default;
    std::string baseUrl_, secretKey_;
    std::filesystem::path folder_;
    std::unique_ptr<backend::Backend> backend_;
    std::unique_ptr<backend::HttpServer> http_;
    std::thread serving_;
    std::optional<identity::PublicKey> ticketKey_;
};

}  // namespace sim
