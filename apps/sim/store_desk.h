// What the store and shop demos share: the account backend on a loopback port (it can be
// taken offline and brought back, as a player's network comes and goes), a sign-in through
// the development identity provider, and the first line of a key file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "account/login_user_info.h"
#include "apps/sim/account_desk.h"
#include "platform/identity/dev_provider.h"

namespace backend {
class Backend;
class HttpServer;
}  // namespace backend

namespace sim {

class BackendHost {
  public:
    explicit BackendHost(backend::Backend& b);
    ~BackendHost();
    bool start();
    void stop();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    backend::Backend& backend_;
    std::unique_ptr<backend::HttpServer> http_;
    std::thread serving_;
    int port_ = 0;
};

// Registers (first time) and signs in the player with the provider's signed identity token;
// none when the backend refused (said on stdout).
std::optional<LoginUserInfo> SignInWithProvider(engine::World& world, AccountDesk& desk,
                                                const identity::DevIdentityProvider& provider,
                                                const std::string& user, const std::string& nick,
                                                const std::string& email);

std::optional<std::string> ReadFirstLine(const std::filesystem::path& file);

}  // namespace sim
