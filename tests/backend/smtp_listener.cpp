// The SMTP dialogue of the test listener: one session at a time, line by line, over a plain
// socket until STARTTLS and over OpenSSL after it.
#include "tests/backend/smtp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "servers/backend/crypto.h"

namespace backend::testing {

namespace {

// Reads and writes lines on the session's socket, through TLS once it is on.
struct Line {
    int fd;
    SSL* ssl = nullptr;
    std::string pending;

    bool readLine(std::string& line) {
        for (;;) {
            if (auto at = pending.find("\r\n"); at != std::string::npos) {
                line = pending.substr(0, at);
                pending.erase(0, at + 2);
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (!ssl || SSL_pending(ssl) == 0)
                if (poll(&p, 1, 5000) <= 0) return false;
            char buffer[4096];
            const int n = ssl ? SSL_read(ssl, buffer, sizeof buffer)
                              : static_cast<int>(read(fd, buffer, sizeof buffer));
            if (n <= 0) return false;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void say(const std::string& text) {
        const std::string line = text + "\r\n";
        if (ssl)
            SSL_write(ssl, line.data(), static_cast<int>(line.size()));
        else if (write(fd, line.data(), line.size()) < 0)
            return;
    }
};

std::string afterColon(const std::string& line) {
    const auto lt = line.find('<'), gt = line.find('>');
    return lt == std::string::npos || gt == std::string::npos ? std::string()
                                                              : line.substr(lt + 1, gt - lt - 1);
}

}  // namespace

SmtpListener::SmtpListener(const std::filesystem::path& dir, bool offerStartTls)
    : dir_(dir), offerStartTls_(offerStartTls) {
    const std::string cert = caFile(), key = (dir_ / "smtp-key.pem").string();
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("openssl cannot make a cert");
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(ctx, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the test certificate does not load");
    ctx_ = ctx;

    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 4) != 0)
        throw std::runtime_error("the SMTP listener cannot listen");
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

SmtpListener::~SmtpListener() {
    stopping_ = true;
    thread_.join();
    close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<ReceivedMail> SmtpListener::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void SmtpListener::serve() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        ++sessions_;
        session(fd);
        close(fd);
    }
}

void SmtpListener::session(int fd) {
    Line io{fd, nullptr, {}};
    ReceivedMail mail;
    io.say("220 127.0.0.1 test ESMTP");
    std::string line;
    while (io.readLine(line)) {
        const std::string verb = line.substr(0, line.find(' '));
        if (verb == "EHLO") {
            io.say("250-127.0.0.1");
            if (offerStartTls_ && !io.ssl) io.say("250-STARTTLS");
            io.say("250 AUTH PLAIN");
        } else if (verb == "STARTTLS" && offerStartTls_ && !io.ssl) {
            io.say("220 ready to start TLS");
            io.ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
            SSL_set_fd(io.ssl, fd);
            if (SSL_accept(io.ssl) != 1) break;
            io.pending.clear();
            mail.overTls = true;
        } else if (verb == "AUTH") {
            // "AUTH PLAIN base64(\0user\0password)", or the same after a "334" prompt.
            std::string response = line.substr(line.rfind(' ') + 1);
            if (response == "PLAIN") {
                io.say("334 ");
                if (!io.readLine(response)) break;
            }
            const auto decoded = base64Decode(response);
            std::string plain = decoded ? *decoded : "";
            if (!plain.empty() && plain[0] == '\0') plain.erase(0, 1);
            std::replace(plain.begin(), plain.end(), '\0', ':');
            mail.auth = plain;
            io.say("235 2.7.0 accepted");
        } else if (verb == "MAIL") {
            if (!io.ssl) {
                io.say("530 5.7.0 must issue a STARTTLS command first");
                continue;
            }
            mail.from = afterColon(line);
            io.say("250 ok");
        } else if (verb == "RCPT") {
            mail.to = afterColon(line);
            io.say("250 ok");
        } else if (verb == "DATA") {
            io.say("354 end with <CRLF>.<CRLF>");
            while (io.readLine(line) && line != ".") mail.data += line + "\n";
            {
                std::lock_guard lock(mutex_);
                received_.push_back(mail);
            }
            io.say("250 queued");
        } else if (verb == "QUIT") {
            io.say("221 bye");
            break;
        } else {
            io.say("502 not here");
        }
    }
    if (io.ssl) {
        SSL_shutdown(io.ssl);
        SSL_free(io.ssl);
    }
}

}  // namespace backend::testing
