// Sends the outbox's mail through an SMTP server (libcurl) when smtp_url is set: a thread
// takes each message file, delivers it and removes it; a message the server does not take
// stays in the outbox and is tried again later, so nothing is lost while the server is
// away. Without smtp_url the mail stays in the outbox for the operator.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "servers/backend/settings.h"

namespace backend {

class Mailer {
  public:
    // `background` false: no thread; the owner calls deliverQueued() itself.
    explicit Mailer(const BackendSettings& settings, bool background = true);
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    // The start-up line: where mail goes.
    std::string describe() const;
    // Delivers every message now in the outbox, oldest first; the number delivered, or -1
    // when the server did not take one (the rest wait for the next try). The thread calls
    // this every few seconds.
    int deliverQueued();

  private:
    void loop();

    BackendSettings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};  // stopping_, for a dialogue in progress
    std::thread thread_;
};

// Sends one message (its whole text, headers first) to `to` through the settings' SMTP
// server; empty when the server accepted it, else why not. With smtp:// the connection
// must switch to TLS (STARTTLS) before anything else is said. A `cancel` that turns true
// ends the dialogue early (the daemon is stopping).
std::string sendSmtp(const BackendSettings& settings, const std::string& to,
                     const std::string& message, const std::atomic<bool>* cancel = nullptr);

}  // namespace backend
