// Plain-socket HTTP from chosen loopback addresses, and the slow-client trickle.
#include "tests/backend/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace backend::testing {
namespace {

// Speaks HTTP/1.1 over bare sockets, so that a test can choose the loopback address a request
// comes from and keep requests unfinished. postFrom() makes one whole exchange: connectFrom()
// binds and connects, formBody() encodes the fields, sendText() writes and readAnswer() collects
// until the server closes. Trickle works on a thread of its own: it holds many connections with
// half a request, adds a header line to each in every round, and replaces those the server gave
// up. In an Answer, status -1 is a time-out and 0 means no usable reply.
std::string formBody(const Fields& fields) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        // Goes over pointers so that the address tells key from value below; comparing texts would
        // fail where both are equal.
        for (const std::string* part : {&key, &value}) {
            // Unsigned, because a byte above 127 could be negative as a char, which isalnum does
            // not accept and which would index before the start of hex.
            for (unsigned char c : *part) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                    out += static_cast<char>(c);
                } else {
                    out += '%';
                    // The high half comes first: '@' is 0x40, so hex[4] and hex[0] give "%40".
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
            }
            if (part == &key) out += '=';
        }
    }
    return out;
}

}  // namespace

bool sendText(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, so the loop goes on from sent. MSG_NOSIGNAL turns a
        // closed connection into an error instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int connectFrom(const std::string& source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int yes = 1;
    // Sends small pieces at once, which matters for Trickle's single header lines.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The end of the answer is the end of the connection; Content-Length is not looked at. That is why
// postFrom() asks for "Connection: close": a connection kept open would run into the time-out.
Answer readAnswer(int fd, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string text;
    char buffer[4096];
    for (;;) {
        // Worked out anew in each round, so the time-out covers the whole answer and not each
        // single read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {-1, text};
        pollfd p{fd, POLLIN, 0};
        // A time-out and an interrupted poll both go back to the top, where the clock decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // "HTTP/1.1 200" is 12 characters long and its code starts at 9, so anything shorter has no
    // full code to read.
    if (text.rfind("HTTP/1.", 0) != 0 || text.size() < 12) return {0, text};
    const auto head = text.find("\r\n\r\n");
    return {std::atoi(text.c_str() + 9),
            head == std::string::npos ? std::string() : text.substr(head + 4)};
}

Answer postFrom(const std::string& source, int port, const std::string& script,
                const Fields& fields, const std::string& token, std::chrono::milliseconds timeout) {
    const int fd = connectFrom(source, port);
    if (fd < 0) return {0, "cannot connect"};
    const std::string body = formBody(fields);
    std::string request = "POST /game/" + script +
                          ".php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    request += "\r\n" + body;
    Answer answer = sendText(fd, request) ? readAnswer(fd, timeout) : Answer{0, "cannot send"};
    ::close(fd);
    return answer;
}

Trickle::Trickle(int port, int connections, std::chrono::milliseconds interval,
                 const std::string& oneAddress)
    : port_(port), interval_(interval), oneAddress_(oneAddress), fds_(connections, -1) {
    // Started in the body, when all members are set up, as run() uses them at once.
    thread_ = std::thread([this] { run(); });
}

Trickle::~Trickle() {
    // The order matters: the thread uses fds_ until it ends, so the sockets are closed only after
    // the join.
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

std::string Trickle::sourceOf(int index) const {
    if (!oneAddress_.empty()) return oneAddress_;
    return "127.0.1." + std::to_string(index % 250 + 1);
}

void Trickle::run() {
    // The empty line that would end the headers is left out and never sent, so the server keeps
    // waiting for the rest.
    const std::string head = "POST /game/kx_Ranking.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int line = 0; !stop_; ++line) {
        for (std::size_t i = 0; i < fds_.size() && !stop_; ++i) {
            // A reference, so that a closed or new socket is stored in fds_, where the destructor
            // finds it.
            int& fd = fds_[i];
            if (fd >= 0) {
                // Anything the server sends (a refusal, a time-out answer, the end of the
                // connection) means it gave this one up: open a fresh one.
                char byte = 0;
                // Looks without waiting and without taking the byte. A quiet, open connection
                // gives -1 with EAGAIN, the server's close gives 0, and 1 means it has sent
                // something.
                const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
                const bool gone = n == 0 || n == 1 || (n < 0 && errno != EAGAIN);
                const std::string more = "X-Slow-" + std::to_string(line) + ": y\r\n";
                if (gone || ::send(fd, more.data(), more.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                    ::close(fd);
                    fd = -1;
                    // Counts connections given up by the server or lost while sending a line, but
                    // not failed attempts to open one.
                    ++closed_;
                }
            }
            // Not an else: a connection dropped just above is replaced in the same round. The
            // first round opens them all this way, since fds_ starts with -1, and a failed attempt
            // is repeated in the next round.
            if (fd < 0) {
                fd = connectFrom(sourceOf(static_cast<int>(i)), port_);
                if (fd >= 0 && ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) < 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
        // Sleeps in steps of 10 ms, so that with a long interval the destructor still does not
        // wait for the whole of it.
        const auto wake = std::chrono::steady_clock::now() + interval_;
        while (!stop_ && std::chrono::steady_clock::now() < wake)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace backend::testing
