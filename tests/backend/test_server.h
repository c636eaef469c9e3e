// A backend on 127.0.0.1 with a fresh database, fixture shop tables and test keys, and
// the small form-post client the server tests talk to it with.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/identity/key_pair.h"
#include "servers/backend/backend.h"
#include "servers/backend/http_server.h"
#include "tests/backend/raw_http.h"

namespace backend::testing {

// SharedPostgreSQL: the database the last PostgreSQL server made, as a second backend
// serving the same players sees it.
enum class Engine { SQLite, PostgreSQL, SharedPostgreSQL };

class TestServer {
  public:
    static constexpr const char* kSecret = "test-secret";

    // `tune` may change the settings before the server starts.
    explicit TestServer(Engine engine = Engine::SQLite,
                        const std::function<void(BackendSettings&)>& tune = {});
    ~TestServer();

    // Form post (or GET) of `fields` to "/game/{script}.php"; `token` goes in the
    // Authorization header when not empty.
    Answer post(const std::string& script, const Fields& fields, const std::string& token = {});
    Answer get(const std::string& script, const std::string& query);
    Answer raw(const std::string& path, const std::string& body, const std::string& contentType);

    std::string hash(const std::string& subject) const;

    // Registers (and fails the test when refused).
    void registerUser(const std::string& login, const std::string& nick,
                      const std::string& password);
    // Signs in; returns the session token ("" when refused) and the answer.
    std::string signIn(const std::string& login, const std::string& password,
                       Answer* answer = nullptr);
    // Registers, signs in and returns the token.
    std::string newPlayer(const std::string& login, const std::string& password = "secret1");
    void makeStaff(const std::string& login, int role);
    // Key lines of a sign-in answer.
    static std::map<std::string, std::string> keyLines(const std::string& body);

    // The latest mail in the outbox, or "".
    std::string lastMail() const;

    Backend& backend() { return *backend_; }
    std::int64_t& clock() { return now_; }
    const std::filesystem::path& dir() const { return dir_; }
    int port() const { return port_; }

    identity::KeyPair storeKeys;
    identity::KeyPair ticketKeys;
    identity::KeyPair providerKeys;

  private:
    std::filesystem::path dir_;
    std::int64_t now_ = 1'800'000'000;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<HttpServer> http_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace backend::testing
