// Test helper: a small SMTP server on a free loopback port that offers STARTTLS (with a
// certificate made for the test), asks for AUTH PLAIN, and keeps every message it takes.
// It refuses MAIL before TLS, as a careful mail server does.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace backend::testing {

struct ReceivedMail {
    std::string from, to, data;
    bool overTls = false;
    std::string auth;  // "user:password" from AUTH PLAIN, "" without
};

class SmtpListener {
  public:
    // `offerStartTls` false: a server that cannot encrypt (the client must refuse it).
    // The certificate and key are made in `dir` (openssl), for 127.0.0.1.
    SmtpListener(const std::filesystem::path& dir, bool offerStartTls = true);
    ~SmtpListener();

    int port() const { return port_; }
    std::string caFile() const { return (dir_ / "smtp-cert.pem").string(); }
    std::vector<ReceivedMail> received() const;
    int sessions() const { return sessions_.load(); }

  private:
    void serve();
    void session(int fd);

    std::filesystem::path dir_;
    bool offerStartTls_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> sessions_{0};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<ReceivedMail> received_;
    void* ctx_ = nullptr;  // SSL_CTX
};

}  // namespace backend::testing
