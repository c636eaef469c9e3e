// Test helper: HTTP over plain sockets from a chosen loopback source address (the whole of
// 127.0.0.0/8 is this machine), so tests can play many players and hostile clients, and
// connections that send their request slowly or never finish it.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace backend::testing {

struct Answer {
    int status = 0;
    std::string body;
};

using Fields = std::map<std::string, std::string>;

// A connected socket from `source` (e.g. "127.0.0.7") to 127.0.0.1:port; -1 when the
// connection fails.
int connectFrom(const std::string& source, int port);

// Sends all of `data`; false when the connection is gone.
bool sendText(int fd, const std::string& data);

// Reads the answer on `fd` until the server closes it or `timeout` passes: the status
// (0 when the connection closed without an answer, -1 on time-out) and body.
Answer readAnswer(int fd, std::chrono::milliseconds timeout);

// One form post from `source` with "Connection: close", answered or not within `timeout`.
Answer postFrom(const std::string& source, int port, const std::string& script,
                const Fields& fields, const std::string& token = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Connections that send a request head one short header line at a time and never finish
// it, as a slow-client attack does. Each connection comes from its own source address
// (127.0.1.1, 127.0.1.2 ...) unless `oneAddress` is given; a connection the server closes
// is opened again, so the attack goes on for as long as the object lives.
class Trickle {
  public:
    Trickle(int port, int connections, std::chrono::milliseconds interval,
            const std::string& oneAddress = {});
    ~Trickle();
    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;

    // Connections the server closed (or refused) so far.
    int closedByServer() const { return closed_.load(); }

  private:
    std::string sourceOf(int index) const;
    void run();

    int port_;
    std::chrono::milliseconds interval_;
    std::string oneAddress_;
    std::vector<int> fds_;
    std::atomic<int> closed_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace backend::testing
