// The store and shop demos' backend host and provider sign-in.
#include "apps/sim/store_desk.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "account/custom_auth_credentials.h"
#include "account/kx_data_base_utils.h"
#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"

namespace sim {

// Runs the demos' HTTP server on a thread over a backend owned by the caller, and signs a player
// in through a provider. A host can be stopped and started again; each start() binds afresh and
// may get another port, so url() has to be read again. stop() must come between two starts,
// because assigning over a joinable thread ends the process.
BackendHost::BackendHost(backend::Backend& b) : backend_(b) {}
BackendHost::~BackendHost() { stop(); }

bool BackendHost::start() {
    http_ = std::make_unique<backend::HttpServer>(backend_);
    port_ = http_->bind("127.0.0.1", 0);
    if (port_ <= 0) return false;
    serving_ = std::thread([this] { http_->serve(); });
    return true;
}

void BackendHost::stop() {
    if (!http_) return;
    http_->stop();
    // The thread reaches the server through http_, so the join has to come before the reset.
    if (serving_.joinable()) serving_.join();
    http_.reset();
}

std::optional<LoginUserInfo> SignInWithProvider(engine::World& world, AccountDesk& desk,
                                                const identity::DevIdentityProvider& provider,
                                                const std::string& user, const std::string& nick,
                                                const std::string& email) {
    const auto c = provider.signIn(user, nick, email, std::time(nullptr));
    CustomAuthCredentials creds{c.userName, c.nickName, c.uniqueId, c.email, c.token};
    const std::string password = creds.GetUniquePassword();

    http::Form reg = desk.CreateForm(FormHashParm::None, true);
    reg.AddField("name", creds.UserName);
    reg.AddField("nick", creds.NickName);
    reg.AddField("password", password);
    reg.AddField("idtoken", creds.IdentityToken);
    reg.AddField("hash", kx_DataBaseUtils::CreateSecretHash(creds.UserName + password));
    // The content of this answer is not looked at: a player who is registered already goes on to
    // the login, whose answer decides.
    desk.post(URLType::Register, reg);
    if (!pumpUntil(world, [&] { return desk.answer.has_value(); })) return std::nullopt;

    http::Form login = desk.CreateForm(FormHashParm::None, true);
    login.AddField("name", creds.UserName);
    login.AddField("password", password);
    login.AddField("appAuth", provider.name());
    login.AddField("idtoken", creds.IdentityToken);
    desk.post(URLType::Login, login);
    // No answer in time returns none without a message; a refusal is printed below.
    if (!pumpUntil(world, [&] { return desk.answer.has_value(); })) return std::nullopt;
    auto pairs = LoginUserInfo::ParseSignInAnswer(desk.answer->RawTextReadable);
    if (!pairs)
        std::printf("[%s] sign-in refused: %s\n", nick.c_str(),
                    desk.answer->RawTextReadable.c_str());
    return pairs ? LoginUserInfo::FromKeyValues(*pairs) : std::nullopt;
}

std::optional<std::string> ReadFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    // A missing or empty file gives none, while a blank first line gives an empty string.
    if (!std::getline(in, line)) return std::nullopt;
    return line;
}

}  // namespace sim
